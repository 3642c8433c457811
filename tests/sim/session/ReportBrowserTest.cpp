// The report page as a browser draws it: headless Chromium, with an empty
// profile of its own and no network, takes a screenshot, and the pixels
// where the map and the charts stand must show them.
//
// Index
//   Where the page puts things     the rectangles of the full layout
//   Reading a screenshot           PNG decoding, colours within a rectangle
//   The fixture                    Chromium found, the default session's page
//   The tests                      the full layout, a narrower window, the
//                                  page's script run to its end

#include "support/HostFixture.h"
#include "support/KorvaRun.h"

#include "session/ReportHtml.h"
#include "session/Scenario.h"
#include "session/SessionRun.h"
#include "session/SessionText.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korva_test {
namespace {

namespace fs = std::filesystem;

// Where the page puts things in a window of kWindowW, where the map and the
// charts stand at their full size, in CSS pixels (ReportHtml.cpp lays them
// out; narrower windows scale them down).
struct Rect {
    int x, y, w, h;
};
constexpr Rect kMap{20, 110, 640, 640};
constexpr Rect kKorvaChart{690, 110, 650, 300};
constexpr Rect kWantedChart{690, 450, 650, 300};
constexpr int kWindowW = 1360;
constexpr int kWindowH = 1100;

struct Rgb {
    int r, g, b;
};

// A decoded screenshot: 8-bit RGB(A), not interlaced, as Chromium writes it.
// PNG data is zlib-compressed; zlib itself is taken from the system at run
// time, as Chromium needs it anyway.
struct Image {
    int w = 0;
    int h = 0;
    std::vector<Rgb> px;
    Rgb At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

bool DecodePng(const std::string& file, Image* img, std::string* why) {
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 8 || data.compare(1, 3, "PNG") != 0) {
        *why = "not a PNG";
        return false;
    }
    std::size_t at = 8;
    std::string idat;
    int depth = 0, colour = 0, interlace = 0;
    while (at + 8 <= data.size()) {
        std::uint32_t len = Be32(d + at);
        std::string type = data.substr(at + 4, 4);
        const unsigned char* body = d + at + 8;
        if (type == "IHDR") {
            img->w = static_cast<int>(Be32(body));
            img->h = static_cast<int>(Be32(body + 4));
            depth = body[8];
            colour = body[9];
            interlace = body[12];
        } else if (type == "IDAT") {
            idat.append(reinterpret_cast<const char*>(body), len);
        }
        at += 12 + len;
    }
    int channels = colour == 6 ? 4 : colour == 2 ? 3 : 0;
    if (depth != 8 || channels == 0 || interlace != 0) {
        *why = "an unexpected PNG layout";
        return false;
    }
    void* z = ::dlopen("libz.so.1", RTLD_NOW);
    using Uncompress = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
    auto uncompress = z ? reinterpret_cast<Uncompress>(::dlsym(z, "uncompress")) : nullptr;
    if (uncompress == nullptr) {
        *why = "zlib is not there";
        return false;
    }
    std::size_t stride = static_cast<std::size_t>(img->w) * channels;
    std::vector<unsigned char> raw((stride + 1) * img->h);
    unsigned long raw_len = raw.size();
    if (uncompress(raw.data(), &raw_len, reinterpret_cast<const unsigned char*>(idat.data()),
                   idat.size()) != 0 ||
        raw_len != raw.size()) {
        *why = "the image data does not inflate";
        return false;
    }
    // Undo the per-row filters.
    std::vector<unsigned char> cur(stride), prev(stride, 0);
    img->px.resize(static_cast<std::size_t>(img->w) * img->h);
    for (int y = 0; y < img->h; ++y) {
        const unsigned char* row = raw.data() + y * (stride + 1);
        int filter = row[0];
        for (std::size_t i = 0; i < stride; ++i) {
            int a = i >= static_cast<std::size_t>(channels) ? cur[i - channels] : 0;
            int b = prev[i];
            int c = i >= static_cast<std::size_t>(channels) ? prev[i - channels] : 0;
            int pred = 0;
            switch (filter) {
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                pred = (a + b) / 2;
                break;
            case 4: {
                int p = a + b - c;
                int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default:
                break;
            }
            cur[i] = static_cast<unsigned char>(row[1 + i] + pred);
        }
        for (int x = 0; x < img->w; ++x) {
            const unsigned char* p = cur.data() + static_cast<std::size_t>(x) * channels;
            img->px[static_cast<std::size_t>(y) * img->w + x] = Rgb{p[0], p[1], p[2]};
        }
        std::swap(cur, prev);
    }
    return true;
}

// Pixels in the rectangle within tol of the colour on every channel.
int CountNear(const Image& img, Rect r, Rgb want, int tol) {
    int n = 0;
    for (int y = r.y; y < std::min(r.y + r.h, img.h); ++y) {
        for (int x = r.x; x < std::min(r.x + r.w, img.w); ++x) {
            Rgb p = img.At(x, y);
            n += std::abs(p.r - want.r) <= tol && std::abs(p.g - want.g) <= tol &&
                 std::abs(p.b - want.b) <= tol;
        }
    }
    return n;
}

// The leftmost and rightmost columns with a pixel within tol of the colour,
// and how many such pixels there are.
struct Span {
    int left = -1;
    int right = -1;
    int pixels = 0;
};

Span ColumnsNear(const Image& img, Rgb want, int tol) {
    Span s;
    for (int y = 0; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            Rgb p = img.At(x, y);
            if (std::abs(p.r - want.r) <= tol && std::abs(p.g - want.g) <= tol &&
                std::abs(p.b - want.b) <= tol) {
                s.left = s.pixels == 0 ? x : std::min(s.left, x);
                s.right = std::max(s.right, x);
                ++s.pixels;
            }
        }
    }
    return s;
}

std::string FindChromium() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(p)) {
            return p;
        }
    }
    return "";
}

class ReportBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium_ = FindChromium();
        if (chromium_.empty()) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") {
                FAIL() << "chromium is missing in CI; scripts/install-deps.sh browser installs it";
            }
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh browser)";
        }
        std::string pattern = (fs::temp_directory_path() / "korva-report-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());

        sim::ScenarioRead read = sim::ReadScenarioFile(
            (fs::path(KORVA_SOURCE_DIR) / "scenarios" / "default.json").string());
        ASSERT_TRUE(read.scenario) << read.error.Text();
        sim::RunOptions options = KorvaRunOptions();
        sim::RunResult run = sim::RunSession(*read.scenario, options);
        ASSERT_TRUE(run.ok) << run.fault;
        std::string text = sim::TimelineText(*read.scenario, run);
        std::ofstream(dir_ / "report.html") << sim::ReportHtml(*read.scenario, run, text);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) {
            fs::remove_all(dir_, ec);
        }
    }

    // Runs Chromium headless on the report, with a profile of its own and
    // nothing that reaches out; returns its exit status.
    int Chromium(const std::string& what, const std::string& out, int window_w = kWindowW,
                 int window_h = kWindowH) {
        fs::path profile = dir_ / ("profile-" + std::to_string(++runs_));
        fs::create_directory(profile);
        std::string cmd = "timeout 120 '" + chromium_ +
                          "' --headless --disable-gpu --no-first-run "
                          "--disable-background-networking --disable-component-update "
                          "--disable-sync --disable-dev-shm-usage --hide-scrollbars "
                          "--user-data-dir='" +
                          profile.string() + "'";
        if (::geteuid() == 0) {
            cmd += " --no-sandbox"; // Chromium refuses to run its sandbox as root
        }
        cmd += " --window-size=" + std::to_string(window_w) + "," + std::to_string(window_h) + " " +
               what + " 'file://" + (dir_ / "report.html").string() + "' >'" + out + "' 2>'" +
               (dir_ / "chromium.err").string() + "'";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string chromium_;
    fs::path dir_;
    int runs_ = 0;
};

TEST_F(ReportBrowserTest, TheScreenshotShowsTheMapAndBothCharts) {
    fs::path shot = dir_ / "shot.png";
    ASSERT_EQ(Chromium("--screenshot='" + shot.string() + "'", (dir_ / "chromium.out").string()),
              0);
    Image img;
    std::string why;
    ASSERT_TRUE(DecodePng(shot.string(), &img, &why)) << why;
    ASSERT_GE(img.w, kKorvaChart.x + kKorvaChart.w);
    ASSERT_GE(img.h, kMap.y + kMap.h);

    int map_area = kMap.w * kMap.h;
    // The map's ground covers most of its square, with the blasts on it: the
    // ring's and the slam's colours, and the squad's markers.
    EXPECT_GT(CountNear(img, kMap, {0xe9, 0xef, 0xe0}, 3), map_area / 2);
    EXPECT_GT(CountNear(img, kMap, {0xe4, 0x57, 0x2e}, 40), 200) << "explosion ring blasts";
    EXPECT_GT(CountNear(img, kMap, {0x7b, 0x2c, 0xbf}, 50), 20) << "ground slam blasts";
    // The default session dismisses its squad, so the members are outlines.
    EXPECT_GT(CountNear(img, kMap, {0x1d, 0x6f, 0x65}, 20), 60) << "squad members";
    EXPECT_GT(CountNear(img, kMap, {0xd6, 0x28, 0x28}, 20), 50) << "the rocket's line";
    // Neither chart's lines stray onto the map, nor the map's blasts onto
    // the charts.
    EXPECT_EQ(CountNear(img, kMap, {0x1f, 0x6f, 0xeb}, 10), 0);
    EXPECT_EQ(CountNear(img, kKorvaChart, {0xe9, 0xef, 0xe0}, 2), 0);

    // The korva chart: its line, the maximum dashed, the uses marked.
    EXPECT_GT(CountNear(img, kKorvaChart, {0x1f, 0x6f, 0xeb}, 12), 1000) << "korva line";
    EXPECT_GT(CountNear(img, kKorvaChart, {0x9a, 0x9a, 0x9a}, 8), 100) << "maximum line";
    EXPECT_GT(CountNear(img, kKorvaChart, {0x7b, 0x2c, 0xbf}, 20), 300) << "slam marks";
    EXPECT_GT(CountNear(img, kKorvaChart, {0x2a, 0x9d, 0x8f}, 20), 300) << "squad marks";
    // The wanted-level chart: its line and the same marks.
    EXPECT_GT(CountNear(img, kWantedChart, {0xc0, 0x39, 0x2b}, 12), 500) << "wanted line";
    EXPECT_GT(CountNear(img, kWantedChart, {0x55, 0x55, 0x55}, 10), 300) << "wanted-level marks";
}

// Narrower than the full layout, the charts must shrink or go under the map
// rather than run past the window's edge: each line is drawn from the start
// of the session to its end, so a line that stops short of the edge shows
// the whole time axis. The window is tall enough for charts under the map.
TEST_F(ReportBrowserTest, ANarrowerWindowShowsTheChartsWholeTimeAxis) {
    constexpr int kNarrowW = 1200;
    constexpr int kMargin = 8;
    fs::path shot = dir_ / "narrow.png";
    ASSERT_EQ(Chromium("--screenshot='" + shot.string() + "'", (dir_ / "chromium.out").string(),
                       kNarrowW, 1600),
              0);
    Image img;
    std::string why;
    ASSERT_TRUE(DecodePng(shot.string(), &img, &why)) << why;
    ASSERT_EQ(img.w, kNarrowW);

    struct Line {
        const char* what;
        Rgb colour;
        int tol;
        int least_pixels;
    };
    for (const Line& line : {Line{"korva line", {0x1f, 0x6f, 0xeb}, 12, 700},
                             Line{"wanted line", {0xc0, 0x39, 0x2b}, 12, 350}}) {
        Span s = ColumnsNear(img, line.colour, line.tol);
        EXPECT_GT(s.pixels, line.least_pixels) << line.what;
        EXPECT_GE(s.left, kMargin) << line.what;
        EXPECT_LT(s.right, img.w - kMargin) << line.what << " runs off the window";
    }
}

TEST_F(ReportBrowserTest, ThePageRunsItsScriptToTheEnd) {
    fs::path dom = dir_ / "dom.html";
    ASSERT_EQ(Chromium("--dump-dom", dom.string()), 0);
    std::ifstream in(dom);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("<title>Korva report: default (ready)</title>"), std::string::npos)
        << s.str().substr(0, 400);
    EXPECT_NE(s.str().find("73.0 s</span>"), std::string::npos); // the slider's label
}

} // namespace
} // namespace korva_test
