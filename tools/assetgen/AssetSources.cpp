/*
 * Reads the asset sources into memory and reports whether they may be used. load() fills the
 * picture, sound, particle and font lists, then the skeletons and the root files, and ends with
 * crossCheck(), which compares names between the lists. sourceFiles() and declared() read what
 * load() gathered, so they come after it. A second load() on the same object would add to the
 * skeletons and root files of the first.
 */
#include "tools/assetgen/AssetSources.h"

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace assetgen {

namespace fs = std::filesystem;

bool AssetSources::load(const std::string& assetsDir, Diagnostics& diagnostics)
{
    // Success means that no message was added since this point, so errors already in diagnostics
    // do not fail the load.
    std::size_t before = diagnostics.messages().size();
    _pictures.load(assetsDir, diagnostics);
    _sounds.load(assetsDir, diagnostics);
    _particles.load(assetsDir, diagnostics);
    _fonts.load(assetsDir, diagnostics);

    std::vector<fs::path> skeletonFiles;
    // With the error code the iterator does not throw: a missing skeletons folder simply gives an
    // empty list.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(assetsDir + "/skeletons", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".skel") skeletonFiles.push_back(entry.path());
    // Directory order is unspecified. Sorting keeps the order of skeletons, and with it the order
    // of the planned outputs, the same from run to run.
    std::sort(skeletonFiles.begin(), skeletonFiles.end());
    for (const fs::path& p : skeletonFiles) {
        SkeletonSource s;
        // Noted before the file is parsed, so a faulty skeleton is still listed as a source.
        _otherSources.push_back(p.string());
        s.load(p.string(), "skeletons/" + p.filename().string(), diagnostics);
        _skeletons.push_back(std::move(s));
    }
    loadRootFiles(assetsDir, diagnostics);
    // The lists are compared only when they loaded without a message. Otherwise an entry dropped
    // for its own error would cause follow-on errors here.
    if (diagnostics.messages().size() == before) crossCheck(diagnostics);
    return diagnostics.messages().size() == before;
}

void AssetSources::loadRootFiles(const std::string& assetsDir, Diagnostics& diagnostics)
{
    fs::path root = fs::path(assetsDir) / "root";
    std::error_code ec;
    // The root folder is optional; without it there are no files to copy.
    if (!fs::is_directory(root, ec)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        RootFile f;
        // Relative to the root folder and with forward slashes, so root/a/b.xml gets the name
        // a/b.xml on every platform.
        f.name = fs::relative(p, root).generic_string();
        f.source = p.string();
        _otherSources.push_back(f.source);
        std::string shown = "root/" + f.name;
        std::string ext = p.extension().string();
        // Files with another extension are taken without a look at their content.
        if (ext == ".xml" || ext == ".plist") {
            tinyxml2::XMLDocument doc;
            if (doc.LoadFile(f.source.c_str()) != tinyxml2::XML_SUCCESS) {
                diagnostics.error(shown, doc.ErrorLineNum(), std::string("not well-formed XML: ") + doc.ErrorName());
                continue;
            }
            tinyxml2::XMLElement* top = doc.RootElement();
            // Being well-formed is not enough for a .plist: the top element must be plist and hold
            // a dict.
            if (ext == ".plist" && (!top || std::string(top->Name()) != "plist" || !top->FirstChildElement("dict"))) {
                diagnostics.error(shown, "a property list whose root is a dictionary is expected");
                continue;
            }
            // A promotion document without an edition number is not a valid copy.
            if (f.name.rfind("plcollect", 0) == 0 && ext == ".xml") {
                tinyxml2::XMLElement* ts = top ? top->FirstChildElement("timestamp") : nullptr;
                int value = 0;
                // A missing element, an empty one and text that is not a number all fail here;
                // <timestamp>12</timestamp> passes.
                if (!ts || !ts->GetText() || ts->QueryIntText(&value) != tinyxml2::XML_SUCCESS) {
                    diagnostics.error(shown, top ? top->GetLineNum() : 1, "the promotion document needs a numeric <timestamp>");
                    continue;
                }
            }
        }
        // Reached only by files that passed their checks, while _otherSources holds the rejected
        // ones as well.
        _rootFiles.push_back(f);
    }
}

void AssetSources::crossCheck(Diagnostics& diagnostics)
{
    // Particle textures are pictures in both folders.
    for (const ParticleSpec& p : _particles.particles()) {
        const PictureSpec* tex = _pictures.find(p.texture);
        if (!tex) diagnostics.error(p.file, p.line, "texture \"" + p.texture + "\" is not in the picture manifest");
        else if (!tex->isFile())
            diagnostics.error(p.file, p.line, "texture \"" + p.texture + "\" must be a picture file, not a sheet frame");
    }
    // No two outputs share a path.
    std::map<std::string, std::string> taken;
    // The first claimant keeps the path. A later one gets the error under its own name, and the
    // message points back to the first.
    auto claim = [&](const std::string& path, const std::string& by) {
        auto [it, fresh] = taken.emplace(path, by);
        if (!fresh) diagnostics.error(by, "\"" + path + "\" is also written for " + it->second);
    };
    // Here res/ stands for both resolution folders: they receive the same names, so one claim
    // covers the two. Frames are left out because they end up inside a sheet page.
    for (const PictureSpec& p : _pictures.pictures())
        if (p.isFile()) claim("res/" + p.name, p.file + ":" + std::to_string(p.line));
    for (const SheetSpec& s : _pictures.sheets()) {
        claim("res/" + s.name, "sheets.txt:" + std::to_string(s.line));
        claim("res/" + s.page, "sheets.txt:" + std::to_string(s.line));
    }
    std::set<std::string> skeletonNames;
    for (const SkeletonSource& s : _skeletons) {
        // A repeated skeleton name is reported here and again by the three claims below, since its
        // paths are already taken.
        if (!skeletonNames.insert(s.name()).second) diagnostics.error(s.shownName(), "skeleton \"" + s.name() + "\" defined twice");
        claim(s.name() + ".pl9", s.shownName());
        claim("res/" + s.name() + ".atlas", s.shownName());
        claim("res/" + s.name() + ".png", s.shownName());
    }
    for (const SoundSpec& s : _sounds.sounds()) claim("audio/" + s.name, s.file + ":" + std::to_string(s.line));
    for (const ParticleSpec& p : _particles.particles()) claim(p.name, p.file + ":" + std::to_string(p.line));
    for (const FontCopy& c : _fonts.copies()) claim(c.target, "fonts.txt");
    claim("fonts.plist", "fonts.txt");
    // These claim bare paths, so a copied root/fonts.plist clashes with the generated one claimed
    // just above.
    for (const RootFile& f : _rootFiles) claim(f.name, "root/" + f.name);
    // A name at the root and in a resolution folder would depend on the
    // search order: keep the two sets apart.
    for (const auto& [path, by] : taken)
        if (path.rfind("res/", 0) != 0 && taken.count("res/" + path))
            diagnostics.error(by, "\"" + path + "\" is written both at the root and in the resolution folders");
}

std::vector<std::string> AssetSources::sourceFiles() const
{
    // The lists are joined as they are; sorting and dropping repeats is left to the writer of the
    // dependency file.
    std::vector<std::string> out;
    for (const auto* list : {&_pictures.sourceFiles(), &_sounds.sourceFiles(), &_particles.sourceFiles(),
                             &_fonts.sourceFiles(), &_otherSources})
        out.insert(out.end(), list->begin(), list->end());
    return out;
}

DeclaredNames AssetSources::declared() const
{
    // Names carry no resolution folder here, and sounds no audio/ prefix. The set has to match
    // what the generator plans, so a new kind of output must be added in both places and in
    // crossCheck().
    DeclaredNames d;
    for (const PictureSpec& p : _pictures.pictures())
        if (p.isFile()) d.resolutionFiles.push_back(p.name);
    for (const SheetSpec& s : _pictures.sheets()) {
        d.resolutionFiles.push_back(s.name);
        d.resolutionFiles.push_back(s.page);
        // The generator passes false for the folder with 2 pixels per point, so these are that
        // folder's frames. A sheet without frames gets no entry in the map.
        for (const PictureSpec* f : _pictures.framesOf(s.name, false)) d.frames[s.name].push_back(f->name);
    }
    for (const SkeletonSource& s : _skeletons) {
        d.rootFiles.push_back(s.name() + ".pl9");
        d.resolutionFiles.push_back(s.name() + ".atlas");
        d.resolutionFiles.push_back(s.name() + ".png");
        for (const SkeletonRegion& r : s.regions()) {
            // A region name may occur several times in a skeleton. It is listed once, at its first
            // position.
            auto& list = d.regions[s.name() + ".atlas"];
            if (std::find(list.begin(), list.end(), r.name) == list.end()) list.push_back(r.name);
        }
    }
    for (const SoundSpec& s : _sounds.sounds()) d.sounds.push_back(s.name);
    for (const ParticleSpec& p : _particles.particles()) d.rootFiles.push_back(p.name);
    for (const FontCopy& c : _fonts.copies()) d.rootFiles.push_back(c.target);
    d.rootFiles.push_back("fonts.plist");
    for (const RootFile& f : _rootFiles) d.rootFiles.push_back(f.name);
    return d;
}

} // namespace assetgen
