/*
 * Makes certificates with the openssl command line, starts a Python server that uses them, and
 * points the library's test configuration at it. The order in SetUp matters: the server is given
 * the certificate files by path, and the resolve entry and the catalogue URL need the port it
 * reports. Test and server share the temporary folder, where Served names the files to fetch and
 * Requests reads the log of paths asked for. TearDown runs the base fixture's part first and stops
 * the server after it.
 */
#pragma once

// A local HTTPS server that the test starts on 127.0.0.1 with a certificate
// authority made for the run, and a Sound Library that trusts only it.
#include "External/Brusk/SoundLibrary/tests/SoundLibraryFixture.h"

#include <wx/ffile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace SoundLibraryTests
{
using namespace Brusk::SoundLibrary;
using Clock = std::chrono::steady_clock;

inline std::string ReadAll(wxString const& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path.utf8_string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CProgress : public ISoundLibraryProgress
{
public:
    void OnSoundLibraryProgress(double overall, double) override
    {
        ++m_calls;
        m_lastOverall = overall;
    }
    std::atomic<int> m_calls{0};
    // Stays at -1 until the first report; atomic, as a job may report from a worker thread while
    // the test reads.
    std::atomic<double> m_lastOverall{-1};
};

class CHttps : public CSoundLibraryFixture
{
protected:
    void SetUp() override
    {
        CSoundLibraryFixture::SetUp();
        std::string const folder = m_folder.utf8_string();
        // Only ca.pem signs the server's certificate; other.pem is an unrelated authority. The &&
        // chain stops at the first failing command, so one exit code covers all steps.
        std::string const make =
            "cd '" + folder + "' && mkdir -p files && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
            "-days 2 -subj /CN=KorvaloTestCA && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other.key "
            "-out other.pem -days 2 -subj /CN=OtherCA && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
            "-subj /CN=catalogue.test && "
            "printf 'subjectAltName=DNS:catalogue.test\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
            "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
            "-extfile ext.cnf";
        ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0) << "openssl could not make the certificates";
        StartServer(folder);
        m_config.caFile = m_folder + wxS("/ca.pem");
        // Maps the certificate's host name to the loopback address: port 4433 would give
        // catalogue.test:4433:127.0.0.1.
        m_config.resolve = {"catalogue.test:" + std::to_string(m_port) + ":127.0.0.1"};
        m_config.catalogUrl = Url("files/veldra_sound_libraries.xml");
        m_config.lowSpeedSeconds = 2;
        m_config.connectTimeoutSeconds = 5;
    }

    void TearDown() override
    {
        CSoundLibraryFixture::TearDown();
        if (m_lifeline >= 0)
            ::close(m_lifeline);
        // The check matters: kill with pid 0 would signal the test's own process group.
        if (m_server > 0)
        {
            ::kill(m_server, SIGKILL);
            ::waitpid(m_server, nullptr, 0);
        }
    }

    void StartServer(std::string const& folder)
    {
        // The server ends when its input closes, also when this process dies.
        int out[2];
        int in[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(in), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // These closes come after the dup2 steps, since the actions run in the order added. A
        // child that kept in[1] would hold its own input open and never see it end.
        for (int fd : {out[0], out[1], in[0], in[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        std::string const script = KORVALO_TLS_SERVER;
        std::string const cert = folder + "/srv.pem";
        std::string const key = folder + "/srv.key";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                        const_cast<char*>(cert.c_str()), const_cast<char*>(key.c_str()),
                        const_cast<char*>(folder.c_str()), nullptr};
        int const spawned = posix_spawnp(&m_server, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        m_lifeline = in[1];
        ASSERT_EQ(spawned, 0);
        std::string line;
        char c = 0;
        // End of file ends the loop too: a server that dies before it prints its port leaves the
        // line empty, which atoi turns into 0.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        m_port = std::atoi(line.c_str());
        ASSERT_GT(m_port, 0) << "the test server did not start";
    }

    wxString Url(std::string const& path) const
    {
        return wxString::Format(wxS("https://catalogue.test:%d/"), m_port) + wxString::FromUTF8(path);
    }
    wxString Served(wxString const& name) const { return m_folder + wxS("/files/") + name; }
    wxString Destination() const { return m_folder + wxS("/out.bin"); }
    std::string Requests() const { return ReadAll(m_folder + wxS("/requests.log")); }

    pid_t m_server = 0;
    // -1 stands for none, since 0 is a valid descriptor.
    int m_lifeline = -1;
    int m_port = 0;
};
}  // namespace SoundLibraryTests
