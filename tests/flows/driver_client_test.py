"""The Python driver client against the real binary (TOYTOWN_BINARY):
the README's example as it stands, the whole way to a stop and back by
picture names, and the client's errors when the game refuses, exits or
keeps a wait waiting."""

import os
import re
import sys
import tempfile
import unittest

ROOT = os.environ.get("TOYTOWN_SOURCE_ROOT") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "driver"))

from toytown_driver import Game, GameExited, RequestError, WaitTimeout, walk  # noqa: E402

PLAY = "kw_intro_new_btn_play.png"
PANEL = "Checklist/kw_diagnosis_opening.png"
CONTINUE = "Checklist/kw_btn_continue.png"


def introduction_open(game):
    panel = game.find_shown(PANEL)
    button = game.find_shown(CONTINUE)
    return button if panel and button and panel["scale"] == button["scale"] == [1, 1] else None


class ReadmeExampleTest(unittest.TestCase):
    def test_the_readme_example_opens_stop_one(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme:
            blocks = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
        self.assertTrue(blocks, "no Python example in the README")
        here = os.getcwd()
        os.chdir(ROOT)
        try:
            scope = {}
            exec(compile(blocks[0], "README.md", "exec"), scope)
        finally:
            os.chdir(here)
        # It ran to its end: the game it launched reached stop 1 and quit.
        self.assertGreater(scope["game"].time, 0)


class WholePathTest(unittest.TestCase):
    def test_title_map_stop_one_and_home(self):
        with tempfile.TemporaryDirectory() as data, Game.launch(seed=3, data_dir=data) as game:
            game.wait_for_scene("IntroScene", timeout=15)
            game.tap_node(game.wait_for_picture(PLAY))
            game.wait_for_scene("ChooseScene")
            game.tap_node(game.wait_for(introduction_open, what="the introduction"))
            game.wait_for(lambda g: not g.find_shown(PANEL), what="the introduction to close")
            game.tap_node(game.wait_for_picture("kw_map_btn_1.png"))
            game.wait_for_scene("Level1")
            classes = [n["class"] for n in walk(game.tree())]
            self.assertIn("Level1", classes)

            # Home from the settings menu: the cog, then home once it is out.
            game.tap_node(game.wait_for_picture("kw_btn_cog.png"))
            game.step(0.8)
            game.tap_node(game.wait_for_picture("kw_choose_btn_home.png"))
            game.wait_for_scene("ChooseScene")
            self.assertTrue(game.settings()["hasPlayedBefore"])
            self.assertTrue(any("scene entered Level1" in line for line in game.trace()))


class ClientErrorsTest(unittest.TestCase):
    def test_refusals_timeouts_and_an_exited_game_are_clear_errors(self):
        game = Game.launch(seed=1)
        try:
            with self.assertRaisesRegex(RequestError, r'step: "seconds" must be from 0 to 3600'):
                game.step(1e308)
            with self.assertRaisesRegex(RequestError, r'find: unknown field "colour"'):
                game.find(colour="red")
            start = game.step(0)
            with self.assertRaisesRegex(WaitTimeout, r"waited 2 simulated seconds for a shown nothing.png"):
                game.wait_for_picture("nothing.png", timeout=2)
            self.assertAlmostEqual(game.time - start, 2.0, delta=0.11)
            # A second client hears why it is refused; the first carries on.
            other = Game.connect(game.port)
            with self.assertRaisesRegex(RequestError, "another client is connected"):
                other.scene()
            other.disconnect()
            # The game still answers after all that.
            self.assertEqual(game.scene()["background"], False)
        finally:
            self.assertEqual(game.close(), 0)
        with self.assertRaises(GameExited):
            game.scene()

    def test_a_game_that_cannot_start_says_why(self):
        with self.assertRaisesRegex(GameExited, r"(?s)status 2 before listening.*unknown flag"):
            Game.launch(args=["--wobble"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
