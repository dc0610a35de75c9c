// assetgen: builds the game's runtime asset tree from the sources in assets/.
//
//   assetgen --sources <assets dir> --out <tree> [--font-dir <dir>]
//            [--stamp <file>] [--depfile <file>] [--jobs <n>] [--quiet]
//
// Exit status 0 on success; 1 when a source is malformed (each problem is
// printed as "file:line: message") or the tree cannot be written; 2 for a
// bad command line.

#include "tools/assetgen/Generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    assetgen::GeneratorOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "assetgen: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            target = argv[++i];
        };
        if (arg == "--sources") value(options.sourcesDir);
        else if (arg == "--out") value(options.outputDir);
        else if (arg == "--font-dir") value(options.fontDir);
        else if (arg == "--stamp") value(options.stampFile);
        else if (arg == "--depfile") value(options.depFile);
        else if (arg == "--jobs") {
            std::string n;
            value(n);
            options.jobs = std::atoi(n.c_str());
        } else if (arg == "--quiet") quiet = true;
        else {
            std::fprintf(stderr, "assetgen: unknown argument \"%s\"\n", arg.c_str());
            return 2;
        }
    }
    if (options.sourcesDir.empty() || options.outputDir.empty()) {
        std::fprintf(stderr, "usage: assetgen --sources <assets dir> --out <tree> [--font-dir <dir>] [--stamp <file>] "
                             "[--depfile <file>] [--jobs <n>] [--quiet]\n");
        return 2;
    }

    assetgen::Diagnostics diagnostics;
    assetgen::GeneratorReport report;
    bool ok = assetgen::Generator(options).run(diagnostics, report);
    for (const std::string& m : diagnostics.messages()) std::fprintf(stderr, "%s\n", m.c_str());
    if (!ok) {
        std::fprintf(stderr, "assetgen: nothing written (%zu problem%s)\n", diagnostics.messages().size(),
                     diagnostics.messages().size() == 1 ? "" : "s");
        return 1;
    }
    if (!quiet)
        std::printf("assetgen: %zu files, %.1f MB; %zu written, %zu removed; %.2f s\n", report.outputs,
                    report.treeBytes / 1048576.0, report.written, report.removed, report.seconds);
    return 0;
}
