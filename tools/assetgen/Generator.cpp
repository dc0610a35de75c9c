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
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

constexpr int kPadding = 2;
constexpr int kMaxPageSide = 4096;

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

std::string hex(std::uint64_t v)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

void parallelFor(int workers, std::size_t count, const std::function<void(std::size_t, int)>& fn)
{
    if (count == 0) return;
    if (workers <= 1 || count == 1) {
        for (std::size_t i = 0; i < count; ++i) fn(i, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    int n = static_cast<int>(std::min<std::size_t>(workers, count));
    for (int w = 0; w < n; ++w)
        threads.emplace_back([&, w] {
            for (std::size_t i = next++; i < count; i = next++) fn(i, w);
        });
    for (std::thread& t : threads) t.join();
}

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
    std::vector<std::string> names;
    std::vector<const Look*> looks;
    double pixelsPerPoint = 1;
    std::vector<Bitmap> bitmaps;
};

struct Planned {
    std::string path;
    std::uint64_t key;
};

} // namespace

Generator::Generator(GeneratorOptions options) : _options(std::move(options)) {}

bool Generator::run(Diagnostics& diagnostics, GeneratorReport& report)
{
    auto started = std::chrono::steady_clock::now();
    report = {};
    AssetSources sources;
    if (!sources.load(_options.sourcesDir, diagnostics)) return false;

    // The label font, the same file the font map copies first.
    std::vector<std::uint8_t> font;
    const FontCopy& labelFont = sources.fonts().copies().front();
    std::string fontPath = _options.fontDir + "/" + labelFont.source;
    if (!readBytes(fontPath, font) || font.empty()) {
        diagnostics.error("fonts.txt", "cannot read the font \"" + fontPath + "\"");
        return false;
    }
    std::uint64_t fontHash = hash64(font.data(), font.size());

    std::string identity = _options.toolIdentity;
    if (identity.empty()) {
        std::vector<std::uint8_t> self;
        identity = readBytes("/proc/self/exe", self) ? hex(hash64(self.data(), self.size())) : std::string(__DATE__ " " __TIME__);
    }
    std::uint64_t toolHash = hash64(identity);

    fs::path out(_options.outputDir);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        diagnostics.error(_options.outputDir, "cannot create the folder: " + ec.message());
        return false;
    }

    // Keys of the previous run.
    std::map<std::string, std::string> oldKeys;
    {
        std::ifstream in(out / kCacheFile);
        std::string line;
        while (std::getline(in, line))
            if (line.size() > 17 && line[16] == ' ') oldKeys[line.substr(17)] = line.substr(0, 16);
    }

    std::vector<Planned> planned;
    std::mutex writeMutex;
    std::atomic<std::size_t> written{0};
    auto fresh = [&](const std::string& path, std::uint64_t key) {
        planned.push_back({path, key});
        auto it = oldKeys.find(path);
        return it != oldKeys.end() && it->second == hex(key) && fs::exists(out / path);
    };
    auto write = [&](const std::string& path, const void* data, std::size_t size) {
        fs::path target = out / path;
        std::error_code e;
        fs::create_directories(target.parent_path(), e);
        fs::path temp = target;
        temp += ".assetgen-tmp";
        {
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
            if (!f) {
                diagnostics.error(target.string(), "cannot write the file");
                return;
            }
        }
        fs::rename(temp, target, e);
        if (e) {
            diagnostics.error(target.string(), "cannot move the file into place: " + e.message());
            fs::remove(temp, e);
            return;
        }
        ++written;
    };
    auto writeText = [&](const std::string& path, const std::string& text) { write(path, text.data(), text.size()); };
    auto key = [&](std::initializer_list<std::string> parts) {
        std::uint64_t h = toolHash;
        for (const std::string& p : parts) h = hash64(p + "\x1f", h);
        return h;
    };

    int workers = _options.jobs > 0 ? _options.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<LabelPainter>> painters;
    for (int i = 0; i < workers; ++i) {
        painters.push_back(std::make_unique<LabelPainter>(font));
        if (!painters.back()->ok()) {
            diagnostics.error(fontPath, "FreeType cannot open the font");
            return false;
        }
    }
    const std::string fontKey = hex(fontHash);

    // Small outputs are written while planning; pictures, pages and sounds
    // are made on the workers below.
    std::vector<std::function<void(int)>> work;
    std::vector<std::unique_ptr<PageJob>> pages;

    for (const Resolution& res : kResolutions) {
        const std::string folder = std::string(res.folder) + "/";
        const double ppp = res.pixelsPerPoint;
        const std::string resKey = folder + std::to_string(ppp);
        for (const PictureSpec& p : sources.pictures().pictures()) {
            if (!p.isFile()) continue;
            std::string path = folder + p.name;
            if (fresh(path, key({"picture", resKey, p.look.key(), p.jpeg ? "jpeg" : "png", fontKey}))) continue;
            work.push_back([&, path, ppp, picture = &p](int worker) {
                Bitmap b = ShapePainter::paint(picture->look, ppp, painters[worker].get());
                std::vector<std::uint8_t> bytes;
                bool ok = picture->jpeg ? ImageEncoder::encodeJpeg(b, bytes) : ImageEncoder::encodePng(b, bytes);
                if (!ok) diagnostics.error(path, "cannot encode the picture");
                else write(path, bytes.data(), bytes.size());
            });
        }
        for (const SheetSpec& s : sources.pictures().sheets()) {
            auto job = std::make_unique<PageJob>();
            job->pagePath = folder + s.page;
            job->indexPath = folder + s.name;
            job->pageName = s.page;
            job->pixelsPerPoint = ppp;
            std::string k;
            for (const PictureSpec* f : sources.pictures().framesOf(s.name, ppp < 1.5)) {
                job->names.push_back(f->name);
                job->looks.push_back(&f->look);
                k += f->name + "=" + f->look.key() + ";";
            }
            std::uint64_t sheetKey = key({"sheet", resKey, s.page, k, fontKey});
            bool a = fresh(job->pagePath, sheetKey), b = fresh(job->indexPath, sheetKey);
            if (!a || !b) pages.push_back(std::move(job));
        }
        for (const SkeletonSource& sk : sources.skeletons()) {
            auto job = std::make_unique<PageJob>();
            job->atlas = true;
            job->pagePath = folder + sk.name() + ".png";
            job->indexPath = folder + sk.name() + ".atlas";
            job->pageName = sk.name() + ".png";
            job->pixelsPerPoint = ppp;
            std::string k;
            for (const SkeletonRegion& r : sk.regions()) {
                job->names.push_back(r.name);
                job->looks.push_back(&r.look);
                k += r.name + "=" + r.look.key() + ";";
            }
            std::uint64_t atlasKey = key({"atlas", resKey, job->pageName, k, fontKey});
            bool a = fresh(job->pagePath, atlasKey), b = fresh(job->indexPath, atlasKey);
            if (!a || !b) pages.push_back(std::move(job));
        }
    }
    for (auto& job : pages) {
        job->bitmaps.resize(job->looks.size());
        for (std::size_t i = 0; i < job->looks.size(); ++i)
            work.push_back([&, j = job.get(), i](int worker) {
                j->bitmaps[i] = ShapePainter::paint(*j->looks[i], j->pixelsPerPoint, painters[worker].get());
            });
    }

    for (const SkeletonSource& sk : sources.skeletons()) {
        std::string text = sk.jsonText();
        std::string path = sk.name() + ".pl9";
        if (!fresh(path, key({"text", text}))) writeText(path, text);
    }
    for (const SoundSpec& s : sources.sounds().sounds()) {
        std::string path = "audio/" + s.name;
        char desc[128];
        std::snprintf(desc, sizeof desc, "%d %.6f %.6f %llu", static_cast<int>(s.tone.kind), s.tone.frequency,
                      s.tone.duration, static_cast<unsigned long long>(s.tone.seed));
        if (fresh(path, key({"sound", desc}))) continue;
        work.push_back([&, path, sound = &s](int) {
            std::vector<std::uint8_t> bytes = ToneSynth::encodeWav(ToneSynth::render(sound->tone));
            write(path, bytes.data(), bytes.size());
        });
    }
    for (const ParticleSpec& p : sources.particles().particles()) {
        std::string text = p.plistText();
        if (!fresh(p.name, key({"text", text}))) writeText(p.name, text);
    }
    {
        std::string text = sources.fonts().plistText();
        if (!fresh("fonts.plist", key({"text", text}))) writeText("fonts.plist", text);
    }
    for (const FontCopy& c : sources.fonts().copies()) {
        std::vector<std::uint8_t> bytes;
        if (!readBytes(_options.fontDir + "/" + c.source, bytes)) {
            diagnostics.error("fonts.txt", "cannot read the font \"" + _options.fontDir + "/" + c.source + "\"");
            continue;
        }
        if (!fresh(c.target, key({"copy", hex(hash64(bytes.data(), bytes.size()))}))) write(c.target, bytes.data(), bytes.size());
    }
    for (const RootFile& f : sources.rootFiles()) {
        std::vector<std::uint8_t> bytes;
        if (!readBytes(f.source, bytes)) {
            diagnostics.error("root/" + f.name, "cannot read the file");
            continue;
        }
        if (!fresh(f.name, key({"copy", hex(hash64(bytes.data(), bytes.size()))}))) write(f.name, bytes.data(), bytes.size());
    }

    // Pictures, frames, regions and sounds on every core, then the pages.
    parallelFor(workers, work.size(), [&](std::size_t i, int worker) { work[i](worker); });
    parallelFor(workers, pages.size(), [&](std::size_t i, int) {
        PageJob& job = *pages[i];
        std::vector<SheetPacker::Item> items(job.bitmaps.size());
        for (std::size_t k = 0; k < items.size(); ++k) {
            items[k].width = job.bitmaps[k].width;
            items[k].height = job.bitmaps[k].height;
        }
        int pw = 0, ph = 0;
        if (!SheetPacker::pack(items, kPadding, kMaxPageSide, pw, ph)) {
            diagnostics.error(job.indexPath, "the pictures do not fit on one " + std::to_string(kMaxPageSide) + " x "
                                                 + std::to_string(kMaxPageSide) + " page");
            return;
        }
        Bitmap page(pw, ph);
        for (std::size_t k = 0; k < items.size(); ++k) page.blit(job.bitmaps[k], items[k].x, items[k].y);
        std::vector<std::uint8_t> png;
        if (!ImageEncoder::encodePng(page, png)) {
            diagnostics.error(job.pagePath, "cannot encode the page");
            return;
        }
        std::string index;
        if (job.atlas) {
            index = job.pageName + "\nsize: " + std::to_string(pw) + "," + std::to_string(ph)
                    + "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
            for (std::size_t k = 0; k < items.size(); ++k) {
                std::string w = std::to_string(items[k].width), h = std::to_string(items[k].height);
                index += job.names[k] + "\n  rotate: false\n  xy: " + std::to_string(items[k].x) + ", "
                         + std::to_string(items[k].y) + "\n  size: " + w + ", " + h + "\n  orig: " + w + ", " + h
                         + "\n  offset: 0, 0\n  index: -1\n";
            }
        } else {
            index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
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
        }
        job.bitmaps.clear();
        job.bitmaps.shrink_to_fit();
        write(job.pagePath, png.data(), png.size());
        writeText(job.indexPath, index);
    });
    if (!diagnostics.ok()) return false;

    // Drop what the sources no longer name, then record the keys.
    std::set<std::string> current;
    for (const Planned& p : planned) current.insert(p.path);
    for (const auto& [path, k] : oldKeys) {
        if (current.count(path)) continue;
        fs::path target = out / path;
        if (fs::remove(target, ec)) ++report.removed;
        for (fs::path dir = target.parent_path(); dir != out && fs::is_empty(dir, ec) && !ec; dir = dir.parent_path())
            fs::remove(dir, ec);
    }
    {
        std::string cache;
        for (const Planned& p : planned) cache += hex(p.key) + " " + p.path + "\n";
        fs::path temp = out / (std::string(kCacheFile) + ".tmp");
        {
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            f << cache;
        }
        fs::rename(temp, out / kCacheFile, ec);
    }
    for (const Planned& p : planned) {
        std::uintmax_t size = fs::file_size(out / p.path, ec);
        if (!ec) report.treeBytes += size;
    }
    report.outputs = planned.size();
    report.written = written;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (!_options.depFile.empty()) {
        auto escape = [](const std::string& s) {
            std::string o;
            for (char c : s) {
                if (c == ' ' || c == '#' || c == '\\') o += '\\';
                if (c == '$') o += '$';
                o += c;
            }
            return o;
        };
        std::string dep = escape(_options.stampFile.empty() ? (out / "stamp").string() : _options.stampFile) + ":";
        std::vector<std::string> files = sources.sourceFiles();
        files.push_back(fontPath);
        for (const FontCopy& c : sources.fonts().copies()) files.push_back(_options.fontDir + "/" + c.source);
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        for (const std::string& f : files) dep += " \\\n  " + escape(fs::absolute(f).lexically_normal().string());
        dep += "\n";
        std::ofstream f(_options.depFile, std::ios::binary | std::ios::trunc);
        f << dep;
    }
    if (!_options.stampFile.empty()) {
        std::ofstream f(_options.stampFile, std::ios::binary | std::ios::trunc);
        char line[160];
        std::snprintf(line, sizeof line, "%zu files, %zu written, %zu removed, %llu bytes\n", report.outputs,
                      report.written, report.removed, static_cast<unsigned long long>(report.treeBytes));
        f << line;
    }
    return true;
}

} // namespace assetgen
