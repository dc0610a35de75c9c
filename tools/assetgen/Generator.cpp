/*
 * Builds the output tree from the asset sources and remakes just the outputs whose key changed. A
 * run loads the sources, compares new keys with those of the cache file, and queues the costly
 * work: the first parallel pass paints pictures and page pieces and renders sounds, the second
 * packs pages from the finished pieces. Planning happens on the calling thread, so its lists need
 * no lock; the workers share the diagnostics and a counter. Stale files, cache, dependency file
 * and stamp are dealt with only after both passes ended without an error.
 */
#include "tools/assetgen/Generator.h"

#include "tools/assetgen/AssetSources.h"
#include "tools/assetgen/Bitmap.h"
#include "tools/assetgen/ImageEncoder.h"
#include "tools/assetgen/LabelPainter.h"
#include "tools/assetgen/ShapePainter.h"
#include "tools/assetgen/SheetPacker.h"
#include "tools/assetgen/ToneSynth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

// Neither limit is part of a page key. A changed value reaches the keys through the tool identity,
// which by default is a hash of the executable.
constexpr int kPadding = 2;
constexpr int kMaxPageSide = 4096;

// Opens the file at its end, so the position gives the size and the content can be read in one go.
// An empty file counts as success and leaves out empty.
bool readBytes(const std::string& path, std::vector<std::uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0) {
        // Not seekable (a pipe, /proc): read in blocks.
        out.clear();
        char block[65536];
        while (in.read(block, sizeof block) || in.gcount() > 0) out.insert(out.end(), block, block + in.gcount());
        return true;
    }
    out.resize(static_cast<std::size_t>(size));
    return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// The result is 16 digits with leading zeros, so 255 becomes 00000000000000ff. readPreviousKeys()
// relies on that fixed width.
std::string hex(std::uint64_t v)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Calls fn once for each index from 0 to count - 1 and returns when all calls are done, so a
// second pass can rely on the first. The second argument is the worker number, below workers, by
// which fn can pick data that no other thread uses.
void parallelFor(int workers, std::size_t count, const std::function<void(std::size_t, int)>& fn)
{
    if (count == 0) return;
    // No threads are started here; the calling thread acts as worker 0.
    if (workers <= 1 || count == 1) {
        for (std::size_t i = 0; i < count; ++i) fn(i, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    // No more threads than items: 8 workers and 3 items start 3 threads.
    int n = static_cast<int>(std::min<std::size_t>(workers, count));
    for (int w = 0; w < n; ++w)
        threads.emplace_back([&, w] {
            // The atomic counter hands out each index once, so a thread with short items simply
            // takes more of them.
            for (std::size_t i = next++; i < count; i = next++) fn(i, w);
        });
    for (std::thread& t : threads) t.join();
}

// For example 4, 6, 20, 10 gives {{4,6},{20,10}}: position first, then size.
std::string frameString(int x, int y, int w, int h)
{
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," + std::to_string(h) + "}}";
}

// The pieces of one page: a sprite sheet or a skeleton atlas, at one resolution.
struct PageJob {
    std::string pagePath;   // relative to the tree
    std::string indexPath;  // the frame plist or the atlas text
    std::string pageName;   // as the index names it
    bool atlas = false;
    // names, looks and bitmaps run in parallel: entry k of each belongs to the same frame or
    // region.
    std::vector<std::string> names;
    // Not owned. They point into the loaded sources, which must stay unchanged until the painting
    // is done.
    std::vector<const Look*> looks;
    double pixelsPerPoint = 1;
    // Empty until planFrames() sizes it, filled by the workers, and released by packPage().
    std::vector<Bitmap> bitmaps;
};

// One line of the cache file: an output and the key it was planned with.
struct Planned {
    std::string path;
    std::uint64_t key;
};

// Item k must still belong to name k. Frames are neither trimmed nor rotated, so the offset is
// zero and the source size equals the frame size.
std::string sheetIndex(const PageJob& job, const std::vector<SheetPacker::Item>& items, int pw, int ph)
{
    std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\">\n<dict>\n    <key>frames</key>\n    <dict>\n";
    for (std::size_t k = 0; k < items.size(); ++k) {
        int w = items[k].width, h = items[k].height;
        index += "        <key>" + xmlEscape(job.names[k]) + "</key>\n        <dict>\n"
                 + "            <key>frame</key><string>" + frameString(items[k].x, items[k].y, w, h) + "</string>\n"
                 + "            <key>offset</key><string>{0,0}</string>\n"
                 + "            <key>rotated</key><false/>\n"
                 + "            <key>sourceColorRect</key><string>" + frameString(0, 0, w, h) + "</string>\n"
                 + "            <key>sourceSize</key><string>{" + std::to_string(w) + "," + std::to_string(h)
                 + "}</string>\n        </dict>\n";
    }
    index += "    </dict>\n    <key>metadata</key>\n    <dict>\n"
             "        <key>format</key><integer>2</integer>\n"
             "        <key>textureFileName</key><string>"
             + xmlEscape(job.pageName) + "</string>\n        <key>size</key><string>{" + std::to_string(pw) + ","
             + std::to_string(ph) + "}</string>\n    </dict>\n</dict>\n</plist>\n";
    return index;
}

// The same pairing of items and names holds here, and orig repeats size because nothing is
// trimmed.
std::string atlasIndex(const PageJob& job, const std::vector<SheetPacker::Item>& items, int pw, int ph)
{
    std::string index = job.pageName + "\nsize: " + std::to_string(pw) + "," + std::to_string(ph)
                        + "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::string w = std::to_string(items[k].width), h = std::to_string(items[k].height);
        index += job.names[k] + "\n  rotate: false\n  xy: " + std::to_string(items[k].x) + ", "
                 + std::to_string(items[k].y) + "\n  size: " + w + ", " + h + "\n  orig: " + w + ", " + h
                 + "\n  offset: 0, 0\n  index: -1\n";
    }
    return index;
}

std::string escapeForMake(const std::string& s)
{
    std::string o;
    for (char c : s) {
        if (c == ' ' || c == '#' || c == '\\') o += '\\';
        if (c == '$') o += '$';
        o += c;
    }
    return o;
}

// One run of the generator, phase by phase. Every output is planned (its
// key recorded, in a fixed order: the cache file lists them so) and made
// only when its key changed: small files at once, pictures, pages and
// sounds on the workers.
class GenerationRun {
public:
    // Options and diagnostics are kept by reference, so both must outlive the run.
    GenerationRun(const GeneratorOptions& options, Diagnostics& diagnostics)
        : _options(options), _diagnostics(diagnostics), _out(options.outputDir)
    {
    }

    // On failure the cache file stays as it was, so outputs whose keys still differ are planned
    // again next time.
    bool run(GeneratorReport& report)
    {
        const auto started = std::chrono::steady_clock::now();
        report = {};
        // This has to come first: loadFont() takes the first font copy, and a successful load
        // guarantees that there is one.
        if (!_sources.load(_options.sourcesDir, _diagnostics)) return false;
        // The font is read before the painters are made from it, and the painters must exist
        // before a painting task runs.
        if (!loadFont() || !createOutputFolder() || !startPainters()) return false;
        identifyTool();
        readPreviousKeys();

        for (const Resolution& res : kResolutions) planResolution(res);
        // The frame tasks join the pictures in _work, so the pieces of several pages are painted
        // side by side.
        for (auto& job : _pages) planFrames(*job);
        planRootFiles();

        // Pictures, frames, regions and sounds on every core, then the pages.
        parallelFor(_workers, _work.size(), [&](std::size_t i, int worker) { _work[i](worker); });
        // Starts only when the first pass has returned, since packing needs the finished bitmaps
        // and their sizes.
        parallelFor(_workers, _pages.size(), [&](std::size_t i, int) { packPage(*_pages[i]); });
        // This asks for an empty list, not for an unchanged count, so a message present before the
        // run also makes it fail.
        if (!_diagnostics.ok()) return false;

        dropStaleOutputs(report);
        writeCache();
        // Comes before the stamp, which prints these figures.
        summarise(report, started);
        writeDepFile();
        writeStamp(report);
        return true;
    }

private:
    // Set-up ----------------------------------------------------------------------

    // The label font, the same file the font map copies first.
    bool loadFont()
    {
        const FontCopy& labelFont = _sources.fonts().copies().front();
        _fontPath = _options.fontDir + "/" + labelFont.source;
        // An empty file is refused as well, though reading it succeeds.
        if (!readBytes(_fontPath, _font) || _font.empty()) {
            _diagnostics.error("fonts.txt", "cannot read the font \"" + _fontPath + "\"");
            return false;
        }
        // Hashes the content, not the path. It goes into every picture and page key, so a changed
        // label font remakes them.
        _fontKey = hex(hash64(_font.data(), _font.size()));
        return true;
    }

    // Gives the starting value of all keys. Without an identity in the options it is a hash of the
    // running executable, or else the time this file was compiled, so a rebuilt tool makes its
    // outputs anew.
    void identifyTool()
    {
        std::string identity = _options.toolIdentity;
        if (identity.empty()) {
            std::vector<std::uint8_t> self;
            identity = readBytes("/proc/self/exe", self) ? hex(hash64(self.data(), self.size()))
                                                         : std::string(__DATE__ " " __TIME__);
        }
        _toolHash = hash64(identity);
    }

    // A folder that already exists is no error.
    bool createOutputFolder()
    {
        std::error_code ec;
        fs::create_directories(_out, ec);
        if (ec) {
            _diagnostics.error(_options.outputDir, "cannot create the folder: " + ec.message());
            return false;
        }
        return true;
    }

    bool startPainters()
    {
        // The core count may be reported as 0 when it is unknown, hence the lower limit of 1.
        _workers = _options.jobs > 0 ? _options.jobs : std::max(1u, std::thread::hardware_concurrency());
        for (int i = 0; i < _workers; ++i) {
            // One painter for each worker number, so two threads do not share one.
            _painters.push_back(std::make_unique<LabelPainter>(_font));
            if (!_painters.back()->ok()) {
                _diagnostics.error(_fontPath, "FreeType cannot open the font");
                return false;
            }
        }
        return true;
    }

    // Reads lines of 16 hex digits, a space and a path; other lines are skipped. Without a cache
    // file the map stays empty, and every output counts as changed.
    void readPreviousKeys()
    {
        std::ifstream in(_out / kCacheFileName);
        std::string line;
        while (std::getline(in, line))
            if (line.size() > 17 && line[16] == ' ') _oldKeys[line.substr(17)] = line.substr(0, 16);
    }

    // Keys and writing ------------------------------------------------------------

    std::uint64_t key(std::initializer_list<std::string> parts) const
    {
        // Chains the parts onto the tool hash. The byte added after each part marks its end, so
        // "ab", "c" and "a", "bc" feed different text into the hash.
        std::uint64_t h = _toolHash;
        for (const std::string& p : parts) h = hash64(p + "\x1f", h);
        return h;
    }

    // Records the output; true when the tree already holds it as keyed.
    bool fresh(const std::string& path, std::uint64_t key)
    {
        // Recorded even when nothing needs doing: a path missing from this list would be lost from
        // the cache and removed as stale.
        _planned.push_back({path, key});
        auto it = _oldKeys.find(path);
        // The key is compared and the file must exist, but its content is not read, so an edit
        // made by hand in the tree goes unnoticed.
        return it != _oldKeys.end() && it->second == hex(key) && fs::exists(_out / path);
    }

    // Through a temporary file, so a reader never sees half an output.
    void write(const std::string& path, const void* data, std::size_t size)
    {
        fs::path target = _out / path;
        std::error_code e;
        // A failure here shows up below, when the file cannot be opened.
        fs::create_directories(target.parent_path(), e);
        // The temporary file sits beside its target, so the rename stays within one folder.
        fs::path temp = target;
        temp += ".assetgen-tmp";
        {
            // The inner block closes the stream before the rename; otherwise buffered bytes might
            // still be missing from the file moved into place.
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
            if (!f) {
                _diagnostics.error(target.string(), "cannot write the file");
                return;
            }
        }
        fs::rename(temp, target, e);
        if (e) {
            _diagnostics.error(target.string(), "cannot move the file into place: " + e.message());
            fs::remove(temp, e);
            return;
        }
        ++_written;
    }

    void writeText(const std::string& path, const std::string& text) { write(path, text.data(), text.size()); }

    // The text itself is the key material, so it is built on each run and written, if changed, at
    // once on the calling thread.
    void planText(const std::string& path, const std::string& text)
    {
        if (!fresh(path, key({"text", text}))) writeText(path, text);
    }

    // A file copied into the tree as it is; `where` names it in errors.
    void planCopy(const std::string& source, const std::string& target, const std::string& where,
                  const std::string& what)
    {
        // The source is read on every run, because the key comes from its content and not from its
        // date.
        std::vector<std::uint8_t> bytes;
        if (!readBytes(source, bytes)) {
            // The target is not recorded in this case, but the message ends the run before stale
            // files are dropped, so an older copy stays.
            _diagnostics.error(where, what);
            return;
        }
        if (!fresh(target, key({"copy", hex(hash64(bytes.data(), bytes.size()))}))) write(target, bytes.data(), bytes.size());
    }

    // Planning --------------------------------------------------------------------

    void planResolution(const Resolution& res)
    {
        const std::string folder = std::string(res.folder) + "/";
        const double ppp = res.pixelsPerPoint;
        // For example "ipad/2.000000". It keeps the keys of the two folders apart and changes when
        // the scale does.
        const std::string resKey = folder + std::to_string(ppp);
        for (const PictureSpec& p : _sources.pictures().pictures())
            if (p.isFile()) planPicture(p, folder, ppp, resKey);
        for (const SheetSpec& s : _sources.pictures().sheets()) {
            PageJob job;
            job.pagePath = folder + s.page;
            job.indexPath = folder + s.name;
            job.pageName = s.page;
            // The flag is true for the folder with 1 pixel per point and false for the one with 2,
            // so the two may hold different frames.
            for (const PictureSpec* f : _sources.pictures().framesOf(s.name, ppp < 1.5)) {
                job.names.push_back(f->name);
                job.looks.push_back(&f->look);
            }
            planPage(std::move(job), "sheet", ppp, resKey);
        }
        for (const SkeletonSource& sk : _sources.skeletons()) {
            PageJob job;
            job.atlas = true;
            job.pagePath = folder + sk.name() + ".png";
            job.indexPath = folder + sk.name() + ".atlas";
            job.pageName = sk.name() + ".png";
            for (const SkeletonRegion& r : sk.regions()) {
                job.names.push_back(r.name);
                job.looks.push_back(&r.look);
            }
            planPage(std::move(job), "atlas", ppp, resKey);
        }
    }

    void planPicture(const PictureSpec& p, const std::string& folder, double ppp, const std::string& resKey)
    {
        std::string path = folder + p.name;
        // The format is part of the key, so a switch between PNG and JPEG remakes the picture even
        // if its look is the same.
        if (fresh(path, key({"picture", resKey, p.look.key(), p.jpeg ? "jpeg" : "png", _fontKey}))) return;
        // The task runs after planResolution() has returned, so path and scale are captured by
        // value. The spec is captured as a pointer into _sources, which lives as long as the run.
        _work.push_back([this, path, ppp, picture = &p](int worker) {
            Bitmap b = ShapePainter::paint(picture->look, ppp, _painters[worker].get());
            std::vector<std::uint8_t> bytes;
            bool ok = picture->jpeg ? ImageEncoder::encodeJpeg(b, bytes) : ImageEncoder::encodePng(b, bytes);
            if (!ok) _diagnostics.error(path, "cannot encode the picture");
            else write(path, bytes.data(), bytes.size());
        });
    }

    // A sprite sheet or a skeleton atlas: one page and its index, keyed together.
    void planPage(PageJob job, const char* kind, double ppp, const std::string& resKey)
    {
        job.pixelsPerPoint = ppp;
        std::string k;
        // Names go in with the looks, in order, so renaming or reordering frames also remakes the
        // page.
        for (std::size_t i = 0; i < job.names.size(); ++i) k += job.names[i] + "=" + job.looks[i]->key() + ";";
        const std::uint64_t pageKey = key({kind, resKey, job.pageName, k, _fontKey});
        // Both calls must happen, as fresh() also records the output. Joined with || the second
        // could be skipped, and the index would then be dropped as stale.
        bool page = fresh(job.pagePath, pageKey), index = fresh(job.indexPath, pageKey);
        // If either file is out of date both are made again, since the index holds positions on
        // that very page. The job lives on the heap, so its address holds while the list grows.
        if (!page || !index) _pages.push_back(std::make_unique<PageJob>(std::move(job)));
    }

    void planFrames(PageJob& job)
    {
        // Sized before the tasks run, so each worker writes its own slot without a lock and the
        // vector does not move under them.
        job.bitmaps.resize(job.looks.size());
        for (std::size_t i = 0; i < job.looks.size(); ++i)
            _work.push_back([this, j = &job, i](int worker) {
                j->bitmaps[i] = ShapePainter::paint(*j->looks[i], j->pixelsPerPoint, _painters[worker].get());
            });
    }

    // Texts and copies are written right here, before the workers start; sounds are only queued.
    // The order of these loops is also their order in the cache file.
    void planRootFiles()
    {
        for (const SkeletonSource& sk : _sources.skeletons()) planText(sk.name() + ".pl9", sk.jsonText());
        for (const SoundSpec& s : _sources.sounds().sounds()) planSound(s);
        for (const ParticleSpec& p : _sources.particles().particles()) planText(p.name, p.plistText());
        planText("fonts.plist", _sources.fonts().plistText());
        for (const FontCopy& c : _sources.fonts().copies()) {
            const std::string source = _options.fontDir + "/" + c.source;
            planCopy(source, c.target, "fonts.txt", "cannot read the font \"" + source + "\"");
        }
        for (const RootFile& f : _sources.rootFiles()) planCopy(f.source, f.name, "root/" + f.name, "cannot read the file");
    }

    void planSound(const SoundSpec& s)
    {
        std::string path = "audio/" + s.name;
        char desc[128];
        // The tone settings as text, such as "0 440.000000 0.250000 7" for kind 0, 440, 0.25 and
        // seed 7. A new tone setting has to be added here, or changing it would not remake the
        // sound.
        std::snprintf(desc, sizeof desc, "%d %.6f %.6f %llu", static_cast<int>(s.tone.kind), s.tone.frequency,
                      s.tone.duration, static_cast<unsigned long long>(s.tone.seed));
        if (fresh(path, key({"sound", desc}))) return;
        // The worker number is ignored, as a sound needs no painter.
        _work.push_back([this, path, sound = &s](int) {
            std::vector<std::uint8_t> bytes = ToneSynth::encodeWav(ToneSynth::render(sound->tone));
            write(path, bytes.data(), bytes.size());
        });
    }

    // Making ----------------------------------------------------------------------

    void packPage(PageJob& job)
    {
        // The packer gets the sizes in the order of the bitmaps and fills in the positions and the
        // page size.
        std::vector<SheetPacker::Item> items(job.bitmaps.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            items[k].width = job.bitmaps[k].width;
            items[k].height = job.bitmaps[k].height;
        }
        int pw = 0, ph = 0;
        // A page is not split: too many pictures for one page are an error, and neither file is
        // written.
        if (!SheetPacker::pack(items, kPadding, kMaxPageSide, pw, ph)) {
            _diagnostics.error(job.indexPath, "the pictures do not fit on one " + std::to_string(kMaxPageSide) + " x "
                                                  + std::to_string(kMaxPageSide) + " page");
            return;
        }
        // A new bitmap is all zero, so the gaps between the pieces stay fully transparent.
        Bitmap page(pw, ph);
        for (std::size_t k = 0; k < items.size(); ++k) page.blit(job.bitmaps[k], items[k].x, items[k].y);
        std::vector<std::uint8_t> png;
        if (!ImageEncoder::encodePng(page, png)) {
            _diagnostics.error(job.pagePath, "cannot encode the page");
            return;
        }
        const std::string index = job.atlas ? atlasIndex(job, items, pw, ph) : sheetIndex(job, items, pw, ph);
        // The pixels are already copied to the page, so they are freed here while other pages may
        // still be waiting.
        job.bitmaps.clear();
        job.bitmaps.shrink_to_fit();
        write(job.pagePath, png.data(), png.size());
        writeText(job.indexPath, index);
    }

    // Finishing -------------------------------------------------------------------

    // Drops what the sources no longer name.
    void dropStaleOutputs(GeneratorReport& report)
    {
        std::error_code ec;
        std::set<std::string> current;
        for (const Planned& p : _planned) current.insert(p.path);
        // Goes by the old cache alone, so a file in the tree that no run recorded is left in
        // place.
        for (const auto& [path, k] : _oldKeys) {
            if (current.count(path)) continue;
            fs::path target = _out / path;
            // A file that is already gone is not counted as removed.
            if (fs::remove(target, ec)) ++report.removed;
            // Climbs towards the output folder and removes folders that became empty. When
            // audio/a.wav was the last sound, audio goes too; a folder that still holds something
            // ends the climb.
            for (fs::path dir = target.parent_path(); dir != _out && fs::is_empty(dir, ec) && !ec; dir = dir.parent_path())
                fs::remove(dir, ec);
        }
    }

    // Lists the unchanged outputs along with the new ones, in planning order, in the form
    // readPreviousKeys() reads. It must follow the writing, as a key listed here vouches for the
    // file.
    void writeCache()
    {
        std::string cache;
        for (const Planned& p : _planned) cache += hex(p.key) + " " + p.path + "\n";
        fs::path temp = _out / (std::string(kCacheFileName) + ".tmp");
        {
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f << cache;
        }
        std::error_code ec;
        fs::rename(temp, _out / kCacheFileName, ec);
    }

    // The byte total covers the unchanged files too, while written counts just those made in this
    // run.
    void summarise(GeneratorReport& report, std::chrono::steady_clock::time_point started) const
    {
        std::error_code ec;
        for (const Planned& p : _planned) {
            std::uintmax_t size = fs::file_size(_out / p.path, ec);
            if (!ec) report.treeBytes += size;
        }
        report.outputs = _planned.size();
        report.written = _written;
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    // Writes one make rule: the stamp file depends on every source read and on the fonts. Without
    // a stamp name the target is a file called stamp in the output folder.
    void writeDepFile() const
    {
        if (_options.depFile.empty()) return;
        std::string dep = escapeForMake(_options.stampFile.empty() ? (_out / "stamp").string() : _options.stampFile) + ":";
        std::vector<std::string> files = _sources.sourceFiles();
        // The label font is also the first copy, so it appears twice. Sorting brings equal paths
        // together, which is what unique needs to drop the repeat.
        files.push_back(_fontPath);
        for (const FontCopy& c : _sources.fonts().copies()) files.push_back(_options.fontDir + "/" + c.source);
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        // Absolute paths keep the rule valid whatever folder make runs in.
        for (const std::string& f : files) dep += " \\\n  " + escapeForMake(fs::absolute(f).lexically_normal().string());
        dep += "\n";
        std::ofstream f(_options.depFile, std::ios::binary | std::ios::trunc);
        f << dep;
    }

    // Written last and on every successful run, even if nothing changed, so the stamp's date is
    // newer than the sources and make sees the step as done.
    void writeStamp(const GeneratorReport& report) const
    {
        if (_options.stampFile.empty()) return;
        std::ofstream f(_options.stampFile, std::ios::binary | std::ios::trunc);
        char line[160];
        std::snprintf(line, sizeof line, "%zu files, %zu written, %zu removed, %llu bytes\n", report.outputs,
                      report.written, report.removed, static_cast<unsigned long long>(report.treeBytes));
        f << line;
    }

    static constexpr const char* kCacheFileName = Generator::kCacheFile;

    const GeneratorOptions& _options;
    Diagnostics& _diagnostics;
    fs::path _out;
    // Tasks and page jobs point into this, so it must not be changed once planning has begun.
    AssetSources _sources;
    std::vector<std::uint8_t> _font;
    std::string _fontPath;
    std::string _fontKey;
    std::uint64_t _toolHash = 0;
    int _workers = 1;
    std::vector<std::unique_ptr<LabelPainter>> _painters;
    // Path to key, as 16 hex digits, from the previous run.
    std::map<std::string, std::string> _oldKeys;
    std::vector<Planned> _planned;
    // Atomic because write() is called from several workers.
    std::atomic<std::size_t> _written{0};
    std::vector<std::function<void(int)>> _work;
    std::vector<std::unique_ptr<PageJob>> _pages;
};

} // namespace

Generator::Generator(GeneratorOptions options) : _options(std::move(options)) {}

bool Generator::run(Diagnostics& diagnostics, GeneratorReport& report)
{
    // A fresh object for each call, so no keys, tasks or counts carry over from an earlier run.
    GenerationRun run(_options, diagnostics);
    return run.run(report);
}

} // namespace assetgen
