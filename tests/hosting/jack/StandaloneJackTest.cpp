// The Standalone app plays through JACK as well as ALSA. On a JACK server of the test's own (the
// dummy backend: no sound card needed; a server name of its own, so that no other server is
// touched) the app opens a JACK device, and a tone the test sends into it comes back through the
// processor.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using namespace std::chrono_literals;

// A server name of the test program's own: whatever JACK server a user runs is never reached.
// libjack's messages about servers not (yet) running are the expected answers here.
std::string ownServerName()
{
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    static const auto name = "ombra-test-" + std::to_string(getpid()) + "-" +
                             juce::String::toHexString(juce::Random().nextInt()).toStdString();
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    return name;
}

TEST(StandaloneAudio, OffersJackBesideAlsa)
{
    ownServerName(); // the JACK type looks for a server while it scans
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager devices; // the Standalone app's holder keeps JUCE's default types
    juce::StringArray names;
    for (auto* type : devices.getAvailableDeviceTypes())
        names.add(type->getTypeName());
    EXPECT_TRUE(names.contains("ALSA")) << names.joinIntoString(", ");
    EXPECT_TRUE(names.contains("JACK")) << names.joinIntoString(", ");
}

// A program the test started, ended with it: asked to stop (by the signal given), killed when it
// does not, and sent SIGTERM by the system should the test program die first.
class Child
{
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& environment,
          const std::string& log)
    {
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid = fork();
        if (pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    ~Child() { stop(SIGTERM); }

    bool running()
    {
        if (pid <= 0)
            return false;
        if (waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    // The exit status; -1 when it had to be killed.
    int stop(int signal)
    {
        if (!running())
            return status;
        kill(pid, signal);
        for (int i = 0; i < 200 && running(); ++i)
            std::this_thread::sleep_for(50ms);
        if (!running())
            return status;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        status = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int status = 0;
};

std::vector<std::string> environmentWith(const std::vector<std::string>& replaced)
{
    std::vector<std::string> env;
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        bool keep = true;
        for (auto& r : replaced)
            keep = keep && entry.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) != 0;
        if (keep)
            env.push_back(entry);
    }
    env.insert(env.end(), replaced.begin(), replaced.end());
    return env;
}

// The test's own JACK client: plays a tone on two ports and records what comes back on two more.
class Probe
{
public:
    static constexpr double toneHz = 1000.0, toneLevel = 0.25;

    explicit Probe(const std::string& server)
    {
        jack_status_t status{};
        client = jack_client_open("ombra-probe", (jack_options_t)(JackNoStartServer | JackServerName),
                                  &status, server.c_str());
        if (client == nullptr)
            return;
        for (int ch = 0; ch < 2; ++ch)
        {
            tone[ch] = jack_port_register(client, ("tone_" + std::to_string(ch + 1)).c_str(),
                                          JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            heard[ch] = jack_port_register(client, ("heard_" + std::to_string(ch + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        rate = jack_get_sample_rate(client);
        recording.assign((size_t)rate, 0.0f); // one second
        recorded.store(recording.size());     // nothing to record until asked
        jack_set_process_callback(client, process, this);
        jack_activate(client);
    }

    ~Probe()
    {
        if (client != nullptr)
            jack_client_close(client);
    }

    bool connected() const { return client != nullptr; }
    // A port that its client has connected somewhere: JUCE's device connects its ports to the
    // chosen device's (the server's own) once it is open and running.
    bool connectedPort(const std::string& name) const
    {
        const auto* port = jack_port_by_name(client, name.c_str());
        return port != nullptr && jack_port_connected(port) > 0;
    }
    bool connect(const std::string& from, const std::string& to)
    {
        const auto result = jack_connect(client, from.c_str(), to.c_str());
        return result == 0 || result == EEXIST;
    }
    std::string portName(bool toneSide, int ch) const
    {
        return jack_port_name(toneSide ? tone[ch] : heard[ch]);
    }

    void record() { recorded.store(0); }
    bool recordingDone() const { return recorded.load() >= recording.size(); }
    long cycles() const { return cycleCount.load(); }

    // What came back on the first channel: its RMS and the share of its energy at the tone's
    // frequency (1 for a pure tone of whole periods, by the Goertzel recurrence).
    std::pair<double, double> analyse() const
    {
        double energy = 0.0, s1 = 0.0, s2 = 0.0;
        const double k = 2.0 * std::cos(2.0 * M_PI * toneHz / rate);
        for (float x : recording)
        {
            energy += (double)x * x;
            const double s = x + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double n = (double)recording.size();
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        return {std::sqrt(energy / n), energy > 0.0 ? 2.0 * power / (n * energy) : 0.0};
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *(Probe*)arg;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = (float*)jack_port_get_buffer(self.tone[ch], frames);
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] =
                    (float)(toneLevel * std::sin(2.0 * M_PI * toneHz * (double)(self.phase + i) / self.rate));
        }
        self.phase = (self.phase + frames) % (long)self.rate;
        const auto* in = (const float*)jack_port_get_buffer(self.heard[0], frames);
        auto at = self.recorded.load();
        for (jack_nframes_t i = 0; i < frames && at < self.recording.size(); ++i)
            self.recording[at++] = in[i];
        self.recorded.store(at);
        self.cycleCount.fetch_add(1);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* tone[2] = {};
    jack_port_t* heard[2] = {};
    double rate = 48000.0;
    long phase = 0;
    std::vector<float> recording;
    std::atomic<size_t> recorded{0};
    std::atomic<long> cycleCount{0};
};

struct ScratchFolder
{
    ScratchFolder() { file.createDirectory(); }
    ~ScratchFolder() { file.deleteRecursively(); }
    const juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("ombra-jack", "", false);
};

// The level the processor itself gives the probe's tone, in-process, over the second second: the
// level the app must send back if the tone went through it.
double processorLevel(double rate, double hz, double level)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<juce::AudioProcessor> p(createPluginFilter());
    constexpr int block = 256;
    p->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    double energy = 0.0;
    long n = 0;
    for (long start = 0; start < (long)(2 * rate); start += block)
    {
        for (int i = 0; i < block; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, i,
                                 (float)(level * std::sin(2.0 * M_PI * hz * (double)(start + i) / rate)));
        p->processBlock(buffer, midi);
        if (start >= (long)rate)
            for (int i = 0; i < block; ++i, ++n)
                energy += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
    }
    return std::sqrt(energy / (double)n);
}

template <typename Condition> bool waitFor(Condition&& condition, std::chrono::milliseconds limit)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

TEST(StandaloneAudio, PlaysThroughAJackServer)
{
    ASSERT_TRUE(juce::File(OMBRA_JACKD).existsAsFile()) << "jackd is missing (tools/deps.sh installs jackd2)";
    const ScratchFolder folder;
    const auto& scratch = folder.file;
    ASSERT_TRUE(scratch.isDirectory());

    // The server: the dummy backend at 48 kHz, a name no other server has, and no real-time
    // scheduling (a container may refuse it); a slow instrumented build gets a long client timeout.
    const auto server = ownServerName();
    Child jackd({OMBRA_JACKD, "--no-realtime", "-n", server, "-t", "10000", "-d", "dummy", "-r", "48000",
                 "-p", "256"},
                environmentWith({"JACK_DEFAULT_SERVER=" + server}),
                scratch.getChildFile("jackd.log").getFullPathName().toStdString());
    std::unique_ptr<Probe> probe;
    ASSERT_TRUE(waitFor(
        [&]
        {
            probe = std::make_unique<Probe>(server);
            return probe->connected() || !jackd.running();
        },
        20s));
    ASSERT_TRUE(probe->connected()) << scratch.getChildFile("jackd.log").loadFileAsString();

    // The app's saved settings choose JACK, the server's own ports, and an input that is not
    // muted; HOME points at the scratch folder so that no one's own settings are read or changed.
    const auto settings = scratch.getChildFile(".config").getChildFile("Ombrathane 670.settings");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory());
    ASSERT_TRUE(settings.replaceWithText(R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)"));
    // JUCE unloads libX11 at shutdown, which leaves libX11's own caches unreachable to the leak
    // checker; a preloaded copy stays, as in any host process that links it.
    const auto* asan = std::getenv("ASAN_OPTIONS");
    const auto appLog = scratch.getChildFile("app.log");
    Child app({OMBRA_STANDALONE_APP},
              environmentWith(
                  {"HOME=" + scratch.getFullPathName().toStdString(), "JACK_DEFAULT_SERVER=" + server,
                   "LD_PRELOAD=libX11.so.6",
                   "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}),
              appLog.getFullPathName().toStdString());

    const std::string client = "Ombrathane 670";
    ASSERT_TRUE(waitFor([&] { return probe->connectedPort(client + ":out_2") || !app.running(); }, 60s))
        << "the app opened no JACK device\n"
        << appLog.loadFileAsString();
    ASSERT_TRUE(app.running()) << appLog.loadFileAsString();
    const auto patched = [&]
    {
        bool all = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto n = std::to_string(ch + 1);
            all = probe->connect(probe->portName(true, ch), client + ":in_" + n) && all;
            all = probe->connect(client + ":out_" + n, probe->portName(false, ch)) && all;
        }
        return all;
    };
    ASSERT_TRUE(waitFor(patched, 10s));
    std::this_thread::sleep_for(1s); // past the limiter's first settling
    const auto cyclesBefore = probe->cycles();
    probe->record();
    ASSERT_TRUE(waitFor([&] { return probe->recordingDone(); }, 30s)) << "the server stopped running cycles";
    const auto [rms, toneShare] = probe->analyse();
    EXPECT_GT(probe->cycles() - cyclesBefore, 100);
    const auto expected = processorLevel(48000.0, Probe::toneHz, Probe::toneLevel);
    EXPECT_NEAR(rms, expected, 0.1 * expected) << "not the level the processor gives the tone";
    EXPECT_GT(toneShare, 0.5) << "what came back is not mainly the tone";

    const int status = app.stop(SIGINT);
    const auto output = appLog.loadFileAsString();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
    for (const char* report : {"Sanitizer", "runtime error", "Leaked", "JUCE Assertion"})
        EXPECT_FALSE(output.contains(report)) << output;
    // The app keeps the device it played through.
    EXPECT_TRUE(settings.loadFileAsString().contains("deviceType=\"JACK\"")) << settings.loadFileAsString();
    std::cout << "returned RMS " << rms << " (the processor in-process: " << expected << "), share at "
              << Probe::toneHz << " Hz " << toneShare << "\n";
}
} // namespace
