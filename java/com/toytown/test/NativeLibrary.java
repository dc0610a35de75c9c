package com.toytown.test;

/**
 * Loads the game's shared library from a class of the app's own class
 * loader, as the app's activity does at start: the VM binds a library's
 * native methods to the loader of the class that loaded it.
 */
public final class NativeLibrary {
    private NativeLibrary() {}

    public static void load(String path) {
        System.load(path);
    }
}
