// Real modules written by others: each loads, renders 20 seconds through the show's path and
// sounds like music (not silent, not clipping throughout); the device path plays exactly what
// the offline path renders; and the xmrender program behaves as its usage says. Skipped when
// the modules are not there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "music/audio_device.h"
#include "music/offline_render.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "tests/music/support/xm_builder.h"

namespace {

// Checks a module player at three levels. Song bytes are loaded and rendered in memory, and the
// samples collected through a callback are measured per channel. Then a fake audio device, whose
// play position the test moves by hand, takes the output ring block by block for comparison with a
// fresh offline render. Last, the xmrender program runs through the shell in a folder of its own,
// and its exit code, both text streams and WAV bytes are compared with exact expectations, some of
// them on modules built or damaged here.
const std::string MODULES = INVITE_MODULES_DIR "/";
const std::string XMRENDER = INVITE_BINARY_DIR "/xmrender";

// Each name becomes a test parameter of RealModules, so a missing file skips the tests for that
// module and leaves the others running.
const char* const FILES[] = {"ballz__finalman-quickie.xm", "njam__dali.xm",
                             "heroes-sound-tracks__endscroll.xm", "pekka-kana-2__hiscore.xm"};

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The results for one channel. clippedShare is a fraction from 0 to 1, not a percentage.
struct Loudness {
    double rms = 0;
    double clippedShare = 0; // values at full scale
    int loudSeconds = 0;     // one-second windows with an rms above 100
};

// Takes interleaved stereo, so frame k of a channel is at 2 * k + channel. pcm must hold at least
// one frame, because the frame count divides both results; the caller asserts the count first.
Loudness measure(const std::vector<int16_t>& pcm, int channel, int32_t rate) {
    Loudness l;
    double total = 0, window = 0;
    int64_t clipped = 0, inWindow = 0;
    const size_t frames = pcm.size() / 2;
    for (size_t k = 0; k < frames; ++k) {
        const double v = pcm[2 * k + channel];
        total += v * v;
        window += v * v;
        // The two ends of the 16-bit range differ by one in size, so each has its own comparison.
        clipped += (v >= 32767 || v <= -32768) ? 1 : 0;
        // A window closes after exactly rate frames. A remainder shorter than a second counts
        // toward the overall rms but not toward loudSeconds.
        if (++inWindow == rate) {
            l.loudSeconds += std::sqrt(window / rate) > 100 ? 1 : 0;
            window = 0;
            inWindow = 0;
        }
    }
    l.rms = std::sqrt(total / double(frames));
    l.clippedShare = double(clipped) / double(frames);
    return l;
}

// Reads the module named by the parameter before each test. A skip in SetUp keeps the test body
// from running, so the bodies can rely on bytes having been read.
class RealModules : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!readBytes(MODULES + GetParam(), bytes)) GTEST_SKIP() << "no " << GetParam();
    }
    std::vector<uint8_t> bytes;
};

TEST_P(RealModules, LoadsAndPlaysTwentySecondsOfMusic) {
    std::string why;
    Song* song = loadSongBytes(bytes, &why);
    ASSERT_NE(song, nullptr) << why;
    std::vector<int16_t> pcm;
    const int64_t frames =
        renderSong(song, 44100, 20 * 44100, false, [&](const int16_t* p, int32_t n) {
            // The callback gets n frames, which are 2 * n values. They are copied out during the
            // call, so nothing depends on the buffer afterwards.
            pcm.insert(pcm.end(), p, p + 2 * size_t(n));
        });
    releaseSong(song);
    // Fixes the length at 882,000 frames, which gives measure exactly 20 full windows for each
    // channel; at least 15 of them must be loud.
    ASSERT_EQ(frames, 20 * 44100);
    for (int channel = 0; channel < 2; ++channel) {
        const Loudness l = measure(pcm, channel, 44100);
        EXPECT_GT(l.rms, 300.0) << "channel " << channel;
        // Of 882,000 frames, fewer than 882 may be at full scale.
        EXPECT_LT(l.clippedShare, 0.001) << "channel " << channel;
        EXPECT_GE(l.loudSeconds, 15) << "channel " << channel;
    }
}

// The samples are dropped and the frame count alone is judged. A count strictly below the limit of
// 26,460,000 frames shows that the render ended by itself rather than at the limit; the lower
// bound of 661,500 rules out a song that ends within 30 seconds.
TEST_P(RealModules, PlaysThroughAndRestartsWithinTwentyMinutes) {
    std::string why;
    Song* song = loadSongBytes(bytes, &why);
    ASSERT_NE(song, nullptr) << why;
    const int64_t frames =
        renderSong(song, 22050, 20 * 60 * 22050, true, [](const int16_t*, int32_t) {});
    releaseSong(song);
    EXPECT_GT(frames, 30 * 22050);
    EXPECT_LT(frames, 20 * 60 * 22050);
}

// ---- the device path against the offline path ------------------------------------------------

std::atomic<uint64_t> devicePlayed{0};
// Counts the position reads, which is how the test follows the progress of the mixing thread.
std::atomic<uint64_t> devicePolls{0};
// Points into the ring handed to devicePlay. The test copies samples out of it before closeOutput
// and does not read it afterwards.
const int16_t* deviceRing = nullptr;

// Any non-null pointer serves as the handle, since the other callbacks ignore it. The refill
// callback is ignored too: what the test sees advances through position reads.
void* deviceOpen(int32_t, AudioRefill) {
    return &devicePlayed;
}
// Playback starts at position 0 again, whatever an earlier test left in the counter.
void devicePlay(void*, const int16_t* ring, int32_t) {
    deviceRing = ring;
    devicePlayed = 0;
}
bool devicePosition(void*, uint64_t* bytes) {
    *bytes = devicePlayed;
    // Counted after the position was read, so a counted poll is one that already has its value.
    ++devicePolls;
    return true;
}
void deviceNothing(void*) {}

// Until the mixing thread has finished a refill that began after the position last moved.
bool waitForPolls() {
    // Three polls are needed. The first may have read the position just before it moved, the
    // second has read the new value, and the third shows that the thread has come back from the
    // work that followed the second.
    const uint64_t seen = devicePolls;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (devicePolls < seen + 3) {
        // A mixing thread that stops polling makes the test fail after ten seconds instead of
        // hanging it.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The test plays the part of the hardware clock: it waits for the mixer, copies the block about to
// be played, then moves the position past it. Moving the position first would allow the mixer to
// overwrite the block before it is copied.
TEST_P(RealModules, DevicePlaysWhatTheOfflinePathRenders) {
    AudioDevice d{};
    d.open = deviceOpen;
    d.play = devicePlay;
    d.position = devicePosition;
    d.reset = deviceNothing;
    d.close = deviceNothing;
    setAudioDevice(d);
    std::string why;
    Song* song = loadSongBytes(bytes, &why);
    ASSERT_NE(song, nullptr) << why;
    ASSERT_TRUE(initOutput(44100));

    const int blocks = 40;
    // Read after initOutput, which gets the sample rate. The factor 2 turns stereo frames into
    // values.
    const size_t blockValues = size_t(soundOutput.blockFrames) * 2;
    std::vector<int16_t> played;
    ASSERT_TRUE(playSong(song));
    for (int b = 0; b < blocks; ++b) {
        ASSERT_TRUE(waitForPolls());
        // The ring holds four blocks, so block b of the song is found in slot b % 4: block 5, for
        // instance, is in slot 1.
        const int16_t* block = deviceRing + (b % 4) * blockValues;
        played.insert(played.end(), block, block + blockValues);
        // The position is in bytes, 4 to a stereo frame of 16-bit values, and counts on without
        // wrapping at the end of the ring. With 884 frames a block it is 3,536 after the first
        // block and 141,440 after the fortieth.
        devicePlayed = uint64_t(b + 1) * soundOutput.blockFrames * 4;
    }
    ASSERT_TRUE(stopSong(song));
    closeOutput();
    // Takes the fake callbacks out again, so that later tests in this process do not play into
    // them.
    setAudioDevice(AudioDevice{});

    // Playing has moved the song on from its start, so the comparison needs a newly loaded one.
    releaseSong(song);

    // A fresh copy, played from its start as the device played it.
    song = loadSongBytes(bytes, &why);
    ASSERT_NE(song, nullptr) << why;
    std::vector<int16_t> offline;
    // 884 has to equal soundOutput.blockFrames at 44,100 Hz. The vectors are compared with their
    // lengths, so another block size fails the test even if the samples agree.
    renderSong(song, 44100, int64_t(blocks) * 884, false, [&](const int16_t* p, int32_t n) {
        offline.insert(offline.end(), p, p + 2 * size_t(n));
    });
    releaseSong(song);
    EXPECT_EQ(played, offline);
}

// Test names may hold only letters, digits and underscores. The name is cut at the first dot and
// other characters become underscores: "pekka-kana-2__hiscore.xm" gives "pekka_kana_2__hiscore".
// Two files must not end up with the same name.
std::string moduleTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name;
    for (const char* c = info.param; *c != '\0' && *c != '.'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Modules, RealModules, ::testing::ValuesIn(FILES), moduleTestName);

// ---- the xmrender program ---------------------------------------------------------------------

struct Outcome {
    // Stays -1 unless the command exited normally; a real exit status lies between 0 and 255.
    int exitCode = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string. The tests use this to expect size 0 where no
// WAV may be written.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before
// xmrender is started on it. An existing file is replaced.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class XmrenderProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::ifstream(XMRENDER)) GTEST_SKIP() << "xmrender is not built";
        // One folder per test: ctest runs them side by side.
        dir = std::string(INVITE_BINARY_DIR "/xmrender_test/") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run are removed first, because several tests check that a file
        // does not exist.
        std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    }
    // The arguments go to the shell as they are, so callers put quotes around their paths. Each
    // call overwrites out.txt and err.txt, but the returned Outcome keeps its own copy of both.
    Outcome run(const std::string& arguments) {
        const std::string command =
            "'" + XMRENDER + "' " + arguments + " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        Outcome r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir + "/out.txt");
        r.err = slurp(dir + "/err.txt");
        return r;
    }
    std::string dir;
};

// Reads four bytes, lowest first: 44 AC 00 00 (hex) is 44,100. Going through uint8_t keeps a byte
// of 0x80 or more from being sign-extended over the higher ones. The string must reach at least to
// at + 3, which is why callers assert the file size first.
uint32_t little32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST_F(XmrenderProgram, WritesAWavFileAndASummary) {
    const std::string module = MODULES + "pekka-kana-2__hiscore.xm";
    if (!std::ifstream(module)) GTEST_SKIP() << "no module";
    // One option stands before the file names and one after them, so both places are tried.
    const Outcome r = run("--rate 22050 '" + module + "' '" + dir + "/a.wav' --seconds 2.5");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\"Hiscore\": 12 channels, 11 patterns, 23 instruments, song length 33, "
                     "linear frequency table, speed 6, 128 BPM\n");
    const std::string wav = slurp(dir + "/a.wav");
    // 2.5 seconds are 55,125 frames of 4 bytes, or 220,500 bytes, after a 44-byte header. The half
    // second is added separately to stay in whole numbers.
    ASSERT_EQ(wav.size(), 44u + 2 * 22050 * 4 + 22050 / 2 * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the 8 bytes up to and including itself. Offsets 24, 28 and 40 below
    // hold the sample rate, the bytes per second and the size of the sample data.
    EXPECT_EQ(little32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little32(wav, 24), 22050u);
    EXPECT_EQ(little32(wav, 28), 22050u * 4);
    EXPECT_EQ(little32(wav, 40), wav.size() - 44);
    EXPECT_FALSE(std::ifstream(dir + "/a.wav.partial"));

    // The samples are the offline render's.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readBytes(module, bytes));
    Song* song = loadSongBytes(bytes, nullptr);
    ASSERT_NE(song, nullptr);
    std::vector<int16_t> pcm;
    // Multiplies before dividing, so that 22050 * 5 / 2 is exactly 55,125 frames.
    renderSong(song, 22050, 22050 * 5 / 2, false,
               [&](const int16_t* p, int32_t n) { pcm.insert(pcm.end(), p, p + 2 * size_t(n)); });
    releaseSong(song);
    ASSERT_EQ(pcm.size() * 2, wav.size() - 44);
    // Compares raw memory with the file. WAV samples are little-endian, so this needs a
    // little-endian machine.
    EXPECT_EQ(std::memcmp(pcm.data(), wav.data() + 44, wav.size() - 44), 0);
}

TEST_F(XmrenderProgram, RendersUntilTheSongRestartsByDefault) {
    const std::string module = MODULES + "njam__dali.xm";
    if (!std::ifstream(module)) GTEST_SKIP() << "no module";
    const Outcome r = run("'" + module + "' '" + dir + "/b.wav' --rate 8000");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readBytes(module, bytes));
    Song* song = loadSongBytes(bytes, nullptr);
    ASSERT_NE(song, nullptr);
    // Renders at the program's rate with a stop at the restart, so the frame count gives the exact
    // size the WAV must have.
    const int64_t frames =
        renderSong(song, 8000, 20 * 60 * 8000, true, [](const int16_t*, int32_t) {});
    releaseSong(song);
    EXPECT_EQ(slurp(dir + "/b.wav").size(), 44u + size_t(frames) * 4);
}

TEST_F(XmrenderProgram, WritesIntoAPipeWithoutReplacingIt) {
    const std::string module = MODULES + "njam__dali.xm";
    if (!std::ifstream(module)) GTEST_SKIP() << "no module";
    const std::string pipe = dir + "/pipe.wav";
    // Opening a named pipe waits until the other end is opened too, so the writer and cat have to
    // run at the same time.
    ASSERT_EQ(std::system(("mkfifo '" + pipe + "'").c_str()), 0);
    // The renderer in the background writes into the pipe that cat reads.
    const std::string command = "'" + XMRENDER + "' '" + module + "' '" + pipe +
                                "' --seconds 1 >/dev/null 2>'" + dir + "/err.txt' & cat '" + pipe +
                                "' >'" + dir + "/got.wav'; wait $!";
    // The command ends with the wait for the background job, so the status is the renderer's and
    // not cat's.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir + "/err.txt");
    // The path must still be a pipe, which it would not be if a finished file had been renamed
    // over it.
    EXPECT_EQ(std::system(("test -p '" + pipe + "'").c_str()), 0) << "the pipe was replaced";
    const std::string wav = slurp(dir + "/got.wav");
    ASSERT_EQ(wav.size(), 44u + 44100 * 4);
    EXPECT_EQ(little32(wav, 40), 44100u * 4); // the header knows the length from the start
}

TEST_F(XmrenderProgram, ReportsFilesItCannotReadOrPlay) {
    Outcome r = run("'" + dir + "/missing.xm' '" + dir + "/c.wav'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "xmrender: cannot read " + dir + "/missing.xm: No such file or directory\n");

    // Differs in one letter from the "Extended Module: " that a real XM file starts with, so a
    // check of the first few characters would not be enough.
    std::ofstream(dir + "/text.xm") << "Extended Modulo: definitely not\n";
    r = run("'" + dir + "/text.xm' '" + dir + "/c.wav'");
    EXPECT_EQ(r.exitCode, 1);
    // rfind with position 0 looks at the start of the string only, so a result of 0 means "starts
    // with". The tests below use the same form.
    EXPECT_EQ(r.err.rfind("xmrender: " + dir + "/text.xm is not a playable XM module: ", 0), 0u)
        << r.err;
    // The message must be longer than its fixed part, which means that some reason follows the
    // colon.
    EXPECT_GT(r.err.size(),
              ("xmrender: " + dir + "/text.xm is not a playable XM module: \n").size());
    EXPECT_FALSE(std::ifstream(dir + "/c.wav"));
    EXPECT_FALSE(std::ifstream(dir + "/c.wav.partial"));
}

TEST_F(XmrenderProgram, BadArgumentsShowTheUsage) {
    // x.xm is not created. Exit code 2 therefore also shows that the arguments are judged before
    // the input is opened, since an unreadable file gives 1.
    const std::string in = "'" + dir + "/x.xm' '" + dir + "/x.wav'";
    // Each message is the start of the first error line. The rates 7999 and 96001 lie just outside
    // the accepted range, and 1e-9 seconds is above zero yet comes to less than one frame at any
    // accepted rate.
    const std::pair<std::string, std::string> cases[] = {
        {"", "IN.xm and OUT.wav are missing"},
        {"'" + dir + "/x.xm'", "OUT.wav is missing"},
        {in + " third", "one file too many: third"},
        {in + " --rate 7999", "--rate 7999: "},
        {in + " --rate 96001", "--rate 96001: "},
        {in + " --rate 44100.5", "--rate 44100.5: "},
        {in + " --rate", "--rate needs a value"},
        {in + " --seconds 0", "--seconds 0: "},
        {in + " --seconds -3", "--seconds -3: "},
        {in + " --seconds ten", "--seconds ten: "},
        {in + " --seconds 1e-9", "--seconds 1e-9: less than one frame"},
        {in + " --loud", "unknown option --loud"}};
    for (const auto& [arguments, message] : cases) {
        const Outcome r = run(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments;
        EXPECT_EQ(r.err.rfind("xmrender: " + message, 0), 0u) << arguments << ": " << r.err;
        EXPECT_NE(r.err.find("\nusage: xmrender"), std::string::npos) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
    }
}

// A module cut anywhere after its header still plays what it holds, and says what it lacks.
TEST_F(XmrenderProgram, ACutModuleSaysWhatIsMissing) {
    const std::string module = MODULES + "pekka-kana-2__hiscore.xm";
    std::vector<uint8_t> bytes;
    if (!readBytes(module, bytes)) GTEST_SKIP() << "no module";
    struct Cut {
        size_t keep;
        const char* lacks; // a piece of the message
    };
    // The first cut falls early enough to lose instruments, while the other two take bytes from
    // the end and so hurt only the last sample. One missing byte and 1,000 also try the singular,
    // the plural and the thousands comma.
    const Cut cuts[] = {{bytes.size() / 3, "instruments"},
                        {bytes.size() - 1, "at least 1 byte is missing (1 sample"},
                        {bytes.size() - 1000, "at least 1,000 bytes are missing (1 sample"}};
    for (const Cut& cut : cuts) {
        const std::string path = dir + "/cut.xm";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(cut.keep));
        const Outcome r = run("'" + path + "' '" + dir + "/cut.wav' --seconds 1 --rate 8000");
        EXPECT_EQ(r.exitCode, 0) << cut.keep << ": " << r.err;
        EXPECT_NE(r.err.find("xmrender: " + path + " is cut short: at least "), std::string::npos)
            << cut.keep << ": " << r.err;
        EXPECT_NE(r.err.find(cut.lacks), std::string::npos) << cut.keep << ": " << r.err;
        EXPECT_NE(r.err.find("playing what is there"), std::string::npos) << r.err;
        // The cut does not shorten the render: it is still a full second, 32,000 bytes after the
        // header.
        EXPECT_EQ(slurp(dir + "/cut.wav").size(), 44u + 8000 * 4) << cut.keep;
    }
    // The whole file says nothing of the kind.
    const Outcome r = run("'" + module + "' '" + dir + "/whole.wav' --seconds 1 --rate 8000");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

// A cut before any sample data holds nothing that can sound: one line says so, and no hour
// of silence is written for the empty orders the header promised.
TEST_F(XmrenderProgram, ACutModuleWithNothingThatCanSoundIsRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    // 187 bytes: a header of 127 whose orders, patterns and instruments the file lacks.
    xmb::ModuleSpec promises;
    // 127 is 20 bytes of fixed fields and one byte for each of the 107 orders. With the 60 bytes
    // before the header that makes 187, where the file is cut below.
    promises.headerSize = 127;
    promises.orders.assign(107, 0);
    for (int k = 0; k < 107; ++k)
        promises.orders[size_t(k)] = uint8_t(k % 20);
    promises.speed = 31;
    promises.bpm = 32;
    promises.rawPatternCount = 20;
    promises.rawInstrumentCount = 10;
    std::vector<uint8_t> header = xmb::build(promises);
    header.resize(187);
    std::vector<uint8_t> realCut;
    // Without the real module realCut stays empty, and the loop passes over that case.
    if (readBytes(MODULES + "pekka-kana-2__hiscore.xm", realCut)) realCut.resize(400);
    // The 470 bytes are the least the promised parts can take: 20 pattern headers of 9 bytes (180)
    // and 10 instruments of 29 bytes (290).
    const Case cases[] = {
        {"a header alone", header,
         ": at least 470 bytes are missing (20 of 20 patterns, 10 of 10 instruments "
         "incomplete or missing), and nothing before it can sound (no sample data, no notes): "
         "no WAV is written\n"},
        {"a real module cut in its patterns", realCut,
         " (11 of 11 patterns, 23 of 23 instruments incomplete or missing), and nothing before "
         "it can sound (no sample data): no WAV is written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty()) continue;
        const std::string path = dir + "/cut.xm";
        writeBytes(path, c.bytes);
        const Outcome r = run("'" + path + "' '" + dir + "/cut.wav'");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("xmrender: " + path + " is cut short: at least ", 0), 0u) << r.err;
        // Exactly one line break means that no second warning accompanies the refusal.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::ifstream(dir + "/cut.wav"));
        EXPECT_FALSE(std::ifstream(dir + "/cut.wav.partial"));
    }
    // A whole module without samples is what it is: its play-through, said to be silence.
    xmb::ModuleSpec empty;
    empty.patterns = {xmb::pattern(1, {"C-4 01"}, 4)};
    const std::vector<uint8_t> bytes = xmb::build(empty);
    writeBytes(dir + "/empty.xm", bytes);
    const Outcome r = run("'" + dir + "/empty.xm' '" + dir + "/empty.wav' --rate 8000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "xmrender: " + dir +
                         "/empty.xm holds nothing that can sound (no sample data): the render is "
                         "silence\n");
    // More than 44 bytes means that there are samples after the header: silence is written out
    // here, unlike in the refused cases.
    EXPECT_GT(slurp(dir + "/empty.wav").size(), 44u);
}

// A size field that claims far more than the file holds is named as damaged, never counted
// as billions of missing bytes; what comes before it plays, and where that cannot sound (a
// damaged pattern comes before every sample) nothing is written.
TEST_F(XmrenderProgram, ADamagedSizeFieldIsNamed) {
    struct Case {
        const char* name;
        xmb::ModuleSpec module;
        std::string line;
        size_t packedSizeAt = 0; // where 65,535 goes instead of the pattern's packed size
    };
    xmb::ModuleSpec base;
    // One channel and four rows. A packed cell takes at most 6 bytes, which gives the 24 in the
    // message about the pattern.
    base.patterns = {xmb::pattern(1, {"C-4 01", "E-4 02"}, 4)};
    base.orders = {0};
    // The damage below goes into the second instrument, so the first can still sound and the
    // render goes ahead.
    base.instruments = {xmb::instrument(xmb::sample({1000, -1000, 1000, -1000})),
                        xmb::instrument(xmb::sample({500, -500}))};
    Case cases[] = {
        {"a sample count", base,
         "is damaged: instrument 2 says it has 65,535 samples, whose headers alone take "
         "2,621,663 bytes, more than the rest of the file holds; playing what comes before it"},
        {"an instrument header size", base,
         "is damaged: instrument 2 says its header has 4,294,967,190 bytes, more than the rest "
         "of the file holds; playing what comes before it"},
        {"a sample length", base,
         "is damaged: sample 1 of instrument 2 says it has 4,294,967,280 bytes, more than the "
         "rest of the file holds; playing what comes before it"},
        {"a pattern's packed size", base,
         "is damaged: pattern 0 says its packed cells take 65,535 bytes (its rows take at most "
         "24), more than the rest of the file holds, and nothing before it can sound (no sample "
         "data): no WAV is written",
         60 + xm_file::MODULE_HEADER_SIZE + 7},
    };
    // The total in the message is 65,535 sample headers of 40 bytes, 2,621,400, and 263 for the
    // instrument header.
    cases[0].module.instruments[1].rawSampleCount = 65535;
    // As a signed 32-bit number this would be -106. The message must show the unsigned value,
    // 4,294,967,190.
    cases[1].module.instruments[1].rawHeaderSizeField = 0xFFFFFF96u;
    cases[2].module.instruments[1].samples[0].rawLength = 0xFFFFFFF0u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = xmb::build(c.module);
        // Sets both bytes of the 16-bit field, which lies 7 bytes into the first pattern's header.
        // A nonzero packedSizeAt also marks the case that must be refused, as the checks below use
        // it.
        if (c.packedSizeAt > 0) bytes[c.packedSizeAt] = bytes[c.packedSizeAt + 1] = 0xFF;
        const std::string path = dir + "/damaged.xm";
        writeBytes(path, bytes);
        // The folder is shared by all cases of the test, so a WAV from the case before would
        // otherwise pass for this one's.
        std::remove((dir + "/d.wav").c_str());
        const Outcome r = run("'" + path + "' '" + dir + "/d.wav' --seconds 1 --rate 8000");
        EXPECT_EQ(r.exitCode, c.packedSizeAt > 0 ? 1 : 0) << r.err;
        EXPECT_EQ(r.err, "xmrender: " + path + " " + c.line + "\n");
        EXPECT_EQ(slurp(dir + "/d.wav").size(), c.packedSizeAt > 0 ? 0u : 44u + 8000 * 4);
    }
}

// Patterns and instruments beyond the tracker's limits play their first part, and say so.
TEST_F(XmrenderProgram, APatternOrInstrumentBeyondTheLimitsSaysWhatPlays) {
    xmb::ModuleSpec m;
    // Only the first pattern is over the limit, so the message has to count 1 pattern. Of the 20
    // samples, 16 play and 4 are left.
    m.patterns = {xmb::pattern(1, {"C-4 01"}, 300), xmb::pattern(1, {"C-4 01"}, 2)};
    m.orders = {0, 1};
    xmb::InstrumentSpec big;
    for (int j = 0; j < 20; ++j)
        big.samples.push_back(xmb::sample({1000, -1000}));
    m.instruments = {big};
    const std::vector<uint8_t> bytes = xmb::build(m);
    const std::string path = dir + "/limits.xm";
    writeBytes(path, bytes);
    const Outcome r = run("'" + path + "' '" + dir + "/limits.wav' --seconds 1 --rate 8000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole text is compared, which fixes the order of the two notes and rules out a third.
    EXPECT_EQ(r.err, "xmrender: " + path +
                         ": 1 pattern has more than 256 rows (up to 300): the first 256 of each "
                         "play, as in the tracker\n"
                         "xmrender: " +
                         path +
                         ": 1 instrument has more than 16 samples (up to 20): the first 16 of "
                         "each play, as in the tracker; 4 samples are left silent\n");
}

// The summary shows what the loader kept, and where it clamped the header's value.
TEST_F(XmrenderProgram, TheSummaryShowsClampedValuesAndNoChannels) {
    const std::string module = MODULES + "pekka-kana-2__hiscore.xm";
    std::vector<uint8_t> bytes;
    if (!readBytes(module, bytes)) GTEST_SKIP() << "no module";
    // Writes low byte first: 300 (0x012C) becomes 2C 01. It changes the shared bytes, so the edits
    // add up and silent.xm below carries the clamped song length and BPM as well.
    auto put16 = [&](size_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    };
    auto write = [&](const std::string& path) { writeBytes(path, bytes); };
    put16(64, 300); // song length
    put16(78, 999); // BPM
    write(dir + "/clamped.xm");
    Outcome r = run("'" + dir + "/clamped.xm' '" + dir + "/a.wav' --seconds 1 --rate 8000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("song length 256 (clamped from 300)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("255 (clamped from 999) BPM"), std::string::npos) << r.out;
    // The clamped fields must leave the other header values as they were.
    EXPECT_NE(r.out.find("23 instruments,"), std::string::npos) << r.out;

    put16(68, 0); // no channels, and so no patterns or instruments either
    put16(70, 0);
    put16(72, 0);
    write(dir + "/silent.xm");
    r = run("'" + dir + "/silent.xm' '" + dir + "/b.wav' --seconds 1 --rate 8000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(": 0 channels,"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("has no channels: the render is silence"), std::string::npos) << r.err;
}

// A fade-out too steep for the player is clamped, and the summary says from what.
TEST_F(XmrenderProgram, TheSummaryShowsAClampedFadeOut) {
    struct Case {
        std::vector<uint16_t> fadeouts;
        std::string shown; // "" for nothing said
    };
    // 32,767 is the highest value kept and 32,768 the first one clamped. One clamped instrument is
    // reported with its own value, several with the largest and their number; the 100 in the first
    // two cases is in range and not counted.
    const Case cases[] = {{{0x7FFF, 100}, ""},
                          {{0x8000, 100}, ", fade-out 32,767 (clamped from 32,768)\n"},
                          {{0x8001, 0xFFFF, 0x8000},
                           ", fade-out 32,767 (clamped from up to 65,535) in 3 instruments\n"}};
    for (const Case& c : cases) {
        xmb::ModuleSpec m;
        m.patterns = {xmb::pattern(1, {"C-4 01"}, 2)};
        for (uint16_t fadeout : c.fadeouts) {
            m.instruments.push_back(xmb::instrument(xmb::sample({1000, -1000})));
            m.instruments.back().fadeout = fadeout;
        }
        const std::vector<uint8_t> bytes = xmb::build(m);
        const std::string path = dir + "/fade.xm";
        writeBytes(path, bytes);
        const Outcome r = run("'" + path + "' '" + dir + "/f.wav' --seconds 0.1 --rate 8000");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The expected text must end the summary. The min keeps the start of substr from going
        // below zero when the output is shorter than the expected text, so that case fails as a
        // mismatch and throws no exception.
        if (c.shown.empty())
            EXPECT_EQ(r.out.find("fade-out"), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.shown.size())), c.shown)
                << r.out;
    }
}

// Help that was asked for is a success, with exit code 0 and an empty error stream, whereas the
// usage shown after bad arguments goes to standard error with code 2.
TEST_F(XmrenderProgram, HelpGoesToStandardOutput) {
    for (const char* help : {"-h", "--help"}) {
        const Outcome r = run(help);
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_EQ(r.out.rfind("usage: xmrender IN.xm OUT.wav", 0), 0u) << help;
        EXPECT_NE(r.out.find("10,800"), std::string::npos);
        EXPECT_NE(r.out.find("8,000 to 96,000"), std::string::npos);
        EXPECT_EQ(r.err, "") << help;
    }
}

} // namespace
