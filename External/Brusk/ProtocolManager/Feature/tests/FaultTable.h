// Features run against a simulated instrument that fails one request: the
// request at a given place of the feature's own run is refused, left without
// a reply, or the link is cut there. After every run the feature has come to
// an end, it names a failure whenever its result differs from that of a run
// without a fault, a partition image that counts as in sync shows what the
// instrument holds, and nothing the faultless run leaves alone has changed.
//
// A table is a row per feature: how to plug the instrument and make it ready,
// how to start the feature (its dialogs are answered through the feature
// base's modal seam), and what it makes besides the instrument's files. The
// test command runs a few places of each feature; KORVALO_FAULT_TABLE=full
// runs every place with every fault and prints the counts (scripts/faults.sh).
// A row may also have the user cancel while the instrument holds the reply to
// a request. A file the faultless run keeps that a failed run lost must be
// named in what the window shows.
#pragma once

#include "External/Brusk/FileManager/Feature/Feature.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/ProtocolManager/Feature/FeatureHandler.h"
#include "External/Brusk/ProtocolManager/Feature/tests/FeatureFixture.h"
#include "External/Brusk/ProtocolManager/Feature/tests/WorkFolder.h"
#include "tests/SimInstrument/FileSystem/SimFileSystem.h"
#include "tests/SimInstrument/Plug/Scramble.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace FaultTableTests
{
namespace SimFT = Pellix::Protocol::FileTransfer;

using CWindow = FeatureEndToEndTests::CLogWindow;
using Brusk::FileManager::Feature::CFeatureBase;
using UsbTestSupport::RunUntil;

enum class EFault
{
    eRefuse,
    eSilent,
    eUnplug,
    eCancel,  // the user cancels while the reply is held back
};
const char* Name(EFault fault)
{
    return fault == EFault::eRefuse   ? "refused"
           : fault == EFault::eSilent ? "no reply"
           : fault == EFault::eUnplug ? "unplugged"
                                      : "cancelled";
}

// What one run leaves behind.
struct SOutcome
{
    bool ended = false;  // the feature came to an end in time
    bool success = false;
    bool failureNamed = false;
    bool connected = true;
    std::string result;  // what the feature made: the instrument's files and its archive
    std::vector<SimInstrument::CSnapshot> instrument;
    std::string outOfStep;  // the partitions whose image counts as in sync but differs
    std::string log;
    std::vector<std::string> said;  // everything the window showed
};

struct SCounts
{
    unsigned runs = 0, hangs = 0, wrongSuccess = 0, unnamedFailures = 0, outOfStep = 0, outside = 0;
};

class FaultTable : public FeatureEndToEndTests::CConnectedTestOf<CWindow>
{
protected:
    void SetUp() override
    {
        CConnectedTestOf::SetUp();
        Brusk::FileSystem::Fix_CreateDir(folder);
        Brusk::Product::SetAllFileVersionsAllowed(true);
        CFeatureBase::S_SetModalHookForTests([](CFeatureBase&, wxDialog&) { return int(wxID_OK); });
    }
    void TearDown() override
    {
        CConnectedTestOf::TearDown();
        Brusk::FileSystem::Fix_RemoveDirRecursive(folder);
        Brusk::Product::SetAllFileVersionsAllowed(false);
    }

    // A Vorta 4 without Piano, of two banks in each partition, two files in
    // each but Samp Lib, which holds five; the backup matches files by name.
    // Every request is a row of the table, so there are few.
    // What holds on to the connection goes before it.
    virtual void Unplug()
    {
        manager.reset();
        instrument.reset();
        window.log.clear();
    }
    // edit changes the persona before it is plugged in.
    void Connect(const std::function<void(SimInstrument::SInstrumentPersona&)>& edit = {})
    {
        Unplug();
        SimInstrument::SInstrumentPersona persona = SimInstrument::MakeVorta4Persona(5);
        auto& partitions = persona.files.partitions;
        std::erase_if(partitions, [](const auto& p) { return p.name == "Piano"; });
        for (SimInstrument::SPersonaPartition& partition : partitions)
        {
            if (partition.banks.size() > 2)
                partition.banks.resize(2);
            if (partition.name != "Samp Lib")
                partition.fileCnt = 2;
            partition.compareByDate = true;
            partition.fileType = partition.name == "Program"    ? Brusk::FileSystem::CFileType(wxS("tv4p")).GetType()
                                 : partition.name == "Samp Lib" ? Brusk::FileSystem::CFileType::s_kTSMP.GetType()
                                                                : Brusk::FileSystem::CFileType(wxS("tv4y")).GetType();
        }
        if (edit)
            edit(persona);
        ASSERT_NO_FATAL_FAILURE(Plug(persona, Brusk::ProtocolManager::eFeature_Backup));
        manager->SetWorkingDir(folder);
    }
    SimInstrument::CSimFileTransfer& Files() { return *instrument->FileSystem(); }
    unsigned Partition(const std::string& name) const
    {
        for (unsigned p = 0; p < manager->GetPartitionCnt(); ++p)
            if (manager->GetPartitionConst(p)->GetName() == name)
                return p;
        return 0;
    }
    // Every partition the instrument has, by bank and location.
    std::vector<SimInstrument::CSnapshot> Instrument()
    {
        std::vector<SimInstrument::CSnapshot> all;
        for (unsigned p = 0; p < Files().PartitionCnt(); ++p)
            all.push_back(SimInstrument::TakeSnapshot(Files(), p));
        return all;
    }
    // The partitions whose image counts as in sync but lists other files than the instrument holds.
    std::string OutOfStep()
    {
        std::string out;
        for (unsigned p = 0; p < manager->GetPartitionCnt(); ++p)
        {
            const Brusk::FileManager::CPartition* image = manager->GetPartitionConst(p);
            if (!image || !image->IsInSync())
                continue;
            std::map<std::tuple<unsigned, unsigned>, std::string> shown, held;
            const auto& files = image->GetFileListConst();
            for (auto it = files.Begin(); it != files.End(); ++it)
                shown[{it->first.bank, it->first.location}] = it->second->GetName().utf8_string();
            for (const auto& [at, file] : SimInstrument::TakeSnapshot(Files(), p))
            {
                // A file whose information could not be read keeps its place under a name of its own.
                const auto it = shown.find(at);
                held[at] = it != shown.end() && it->second == kUnknownName ? kUnknownName : file.name;
            }
            if (shown == held)
                continue;
            out += " " + image->GetName().utf8_string() + " (";
            std::set<std::tuple<unsigned, unsigned>> places;
            for (const auto& [at, name] : shown)
                places.insert(at);
            for (const auto& [at, name] : held)
                places.insert(at);
            for (const auto& at : places)
                if (!shown.count(at) || !held.count(at) || shown[at] != held[at])
                    out += " " + std::to_string(std::get<0>(at)) + ":" + std::to_string(std::get<1>(at)) + " shows \"" +
                           (shown.count(at) ? shown[at] : "") + "\", holds \"" + (held.count(at) ? held[at] : "") +
                           "\"";
            out += " )";
        }
        return out;
    }
    // The archive's entries with their sizes and checksums.
    static std::string ArchiveContents(const wxString& path)
    {
        if (!wxFileExists(path))
            return "no archive";
        wxLogNull quiet;  // a damaged archive is told by its contents
        wxFFileInputStream file(path);
        wxZipInputStream zip(file);
        std::string text;
        while (std::unique_ptr<wxZipEntry> entry{zip.GetNextEntry()})
            text += entry->GetName().utf8_string() + " " + std::to_string(entry->GetSize()) + " " +
                    std::to_string(entry->GetCrc()) + "\n";
        return text;
    }

    // One feature of the table: made ready on a freshly plugged instrument,
    // started, and read out when it has ended.
    struct SFeature
    {
        std::string name;
        std::function<void()> prepare;
        std::function<bool()> start;
        std::function<bool()> idle;  // none: while the connection counts a feature as working
        std::string success;         // its success text; none: it reports no success, only failures
        std::function<std::string()> made;  // what it made besides the instrument's files
        std::function<void()> connect;      // none: the instrument of Connect
        std::string failure;  // its failure as made reads it into the window, when it tells it elsewhere
        bool cancels = false;  // the user also cancels at every request
        // The row's only places: these requests left without a reply at each
        // of their places, in the short table as in the full one. None: every
        // request with every fault.
        std::vector<SimFT::EMsgID> silences;
        // What must hold after every run that keeps the connection, whatever
        // failed: what differs from it, empty when sound. Counted with the
        // images out of step.
        std::function<std::string()> holds;
    };
    void Connect(const SFeature& feature)
    {
        if (feature.connect)
        {
            Unplug();
            feature.connect();
        }
        else
            Connect();
    }
    bool Idle(const SFeature& feature)
    {
        return feature.idle ? feature.idle() : !manager->GetFeatureHandler().IsWorking();
    }
    // The versions and links of every file of the partitions, which the snapshots leave out.
    std::string Links(const std::vector<unsigned>& partitions)
    {
        std::string text;
        std::lock_guard<std::mutex> lock(Files().Lock());
        for (unsigned p : partitions)
            for (size_t b = 0; b < Files().Partition(p).banks.size(); ++b)
                for (const auto& [location, file] : Files().Partition(p).banks[b].files)
                {
                    text += std::to_string(p) + "/" + std::to_string(b) + "/" + std::to_string(location) + " " +
                            file.name + " v" + std::to_string(file.version) + ":";
                    for (const auto& dep : file.deps)
                        text += " " + std::to_string(dep.refKind) + "," + std::to_string(dep.partition) + "," +
                                std::to_string(dep.bank) + "," + std::to_string(dep.location) + "," + dep.name +
                                "," + std::to_string(dep.status);
                    text += "\n";
                }
        return text;
    }

    // Runs the feature with the fault at the occurrence of that request (none
    // when at is null).
    SOutcome Run(const SFeature& feature, const SimInstrument::SRequestLog* at = nullptr, unsigned occurrence = 0,
                 EFault fault = EFault::eRefuse)
    {
        SOutcome outcome;
        Connect(feature);
        if (::testing::Test::HasFatalFailure())
            return outcome;
        feature.prepare();
        Files().ClearLog();
        window.log.clear();
        window.cancel = {};
        if (at)
        {
            SimInstrument::SFaultRule rule;
            rule.kind = fault == EFault::eRefuse   ? SimInstrument::EFault::eRefuse
                        : fault == EFault::eSilent ? SimInstrument::EFault::eSilent
                        : fault == EFault::eUnplug ? SimInstrument::EFault::eDisconnect
                                                   : SimInstrument::EFault::eHeld;
            rule.result = SimFT::eInternalError;
            rule.skip = occurrence;
            rule.times = 1;
            Files().AddFault(at->id, rule);
        }
        if (!feature.start())
        {
            ADD_FAILURE() << feature.name << " did not start" << window.Tail();
            return outcome;
        }
        if (at && fault == EFault::eCancel)
        {
            auto asked = [&] {
                unsigned seen = 0;
                for (const SimInstrument::SRequestLog& request : Files().GetLog())
                    seen += request.id == at->id;
                return seen > occurrence;
            };
            RunUntil([&] { return asked() || (Idle(feature) && manager->IsIdle()); }, kHangMs);
            window.cancel = [] { return 1; };
            Files().ReleaseHeld();
        }
        outcome.ended = RunUntil([&] { return Idle(feature) && (manager->IsIdle() || !manager->IsConnected()); },
                                 kHangMs);
        window.cancel = {};
        // A late clean-up of the connection settles before the images are read.
        RunUntil([&] { return manager->IsIdle() || !manager->IsConnected(); });
        Files().ClearFaults();
        outcome.connected = manager->IsConnected();
        // What it made may add to the window what the feature shows elsewhere.
        outcome.result = feature.made ? feature.made() : std::string();
        outcome.success = !feature.success.empty() && window.Has(feature.success);
        // An error box, or a status text that says something went wrong.
        for (const std::string& entry : window.log)
        {
            for (const char* marker : {"dialog ", "not completed", "Failed", "failed", "Unable", "disconnected"})
                outcome.failureNamed = outcome.failureNamed || entry.find(marker) != std::string::npos;
            outcome.failureNamed = outcome.failureNamed || (!feature.failure.empty() && entry == feature.failure);
        }
        outcome.instrument = Instrument();
        if (outcome.connected)
            outcome.outOfStep = OutOfStep() + (feature.holds ? feature.holds() : std::string());
        outcome.log = window.Tail();
        outcome.said = window.log;
        if (at && std::getenv("KORVALO_FAULT_ROW"))
            for (const SimInstrument::SRequestLog& request : Files().GetLog())
                std::fprintf(stderr, "  request %u partition %d bank %d location %d\n", unsigned(request.id),
                             int(request.partition), int(request.bank), int(request.location));
        return outcome;
    }

    // Every place of the faultless run's requests for every fault, or one
    // fixed place for each fault: a quarter, half and three quarters in.
    static std::vector<std::pair<size_t, EFault>> Places(size_t requests, bool full, bool cancels)
    {
        const EFault faults[] = {EFault::eRefuse, EFault::eSilent, EFault::eUnplug, EFault::eCancel};
        const unsigned kinds = cancels ? 4 : 3;
        std::vector<std::pair<size_t, EFault>> places;
        for (size_t i = 0; i < requests; ++i)
            for (unsigned k = 0; k < kinds; ++k)
                if (full || i == requests * (k + 1) / (kinds + 1))
                    places.push_back({i, faults[k]});
        return places;
    }

    // The names of the files that were there before and that the faultless
    // run keeps, but that this run lost without showing their names.
    static std::string UnnamedLosses(const std::vector<SimInstrument::CSnapshot>& before,
                                     const std::vector<SimInstrument::CSnapshot>& clean, const SOutcome& outcome)
    {
        auto names = [](const SimInstrument::CSnapshot& partition) {
            std::set<std::string> all;
            for (const auto& [at, file] : partition)
                all.insert(file.name);
            return all;
        };
        std::string lost;
        for (size_t p = 0; p < before.size() && p < clean.size() && p < outcome.instrument.size(); ++p)
        {
            const std::set<std::string> kept = names(clean[p]), now = names(outcome.instrument[p]);
            for (const std::string& name : names(before[p]))
            {
                const std::string quoted = "\"" + name + "\"";
                if (kept.count(name) && !now.count(name) &&
                    std::none_of(outcome.said.begin(), outcome.said.end(),
                                 [&](const std::string& e) { return e.find(quoted) != std::string::npos; }))
                    lost += " " + quoted;
            }
        }
        return lost;
    }

    void RunTable(const SFeature& feature, SCounts& counts)
    {
        const bool full = std::getenv("KORVALO_FAULT_TABLE") && std::string(std::getenv("KORVALO_FAULT_TABLE")) == "full";
        Connect(feature);
        ASSERT_FALSE(HasFatalFailure());
        feature.prepare();
        const std::vector<SimInstrument::CSnapshot> before = Instrument();
        Unplug();

        const SOutcome clean = Run(feature);
        ASSERT_TRUE(clean.ended && (feature.success.empty() ? !clean.failureNamed : clean.success))
            << feature.name << clean.log;
        const std::vector<SimInstrument::SRequestLog> requests = Files().GetLog();
        ASSERT_FALSE(requests.empty());
        if (full)
            std::fprintf(stderr, "%s: %zu requests\n", feature.name.c_str(), requests.size());
        // The addresses the faultless run changes; no other may change.
        std::set<std::tuple<unsigned, unsigned, unsigned>> own;
        for (unsigned p = 0; p < before.size() && p < clean.instrument.size(); ++p)
        {
            for (const auto& [at, file] : before[p])
                if (!clean.instrument[p].count(at) || !(clean.instrument[p].at(at) == file))
                    own.insert({p, std::get<0>(at), std::get<1>(at)});
            for (const auto& [at, file] : clean.instrument[p])
                if (!before[p].count(at))
                    own.insert({p, std::get<0>(at), std::get<1>(at)});
        }

        std::vector<std::pair<size_t, EFault>> places;
        for (size_t i = 0; i < requests.size(); ++i)
            if (std::count(feature.silences.begin(), feature.silences.end(), requests[i].id) > 0)
                places.push_back({i, EFault::eSilent});
        if (feature.silences.empty())
            places = Places(requests.size(), full, feature.cancels);
        for (const auto& [place, fault] : places)
        {
            unsigned occurrence = 0;
            for (size_t i = 0; i < place; ++i)
                occurrence += requests[i].id == requests[place].id;
            const std::string row = feature.name + ", request " + std::to_string(place) + " (message " +
                                    std::to_string(unsigned(requests[place].id)) + "), " + Name(fault);
            // KORVALO_FAULT_ROW picks the rows that begin with it, to look at one.
            if (const char* only = std::getenv("KORVALO_FAULT_ROW"); only && row.rfind(only, 0) != 0)
                continue;
            SCOPED_TRACE(row);
            const SOutcome outcome = Run(feature, &requests[place], occurrence, fault);
            ++counts.runs;
            if (full)
                std::fprintf(stderr, "%s: %s%s\n", row.c_str(), outcome.success ? "success" : "failure",
                             outcome.connected ? "" : ", disconnected");
            if (!outcome.ended)
            {
                ++counts.hangs;
                ADD_FAILURE() << "no end" << outcome.log;
                continue;
            }
            const bool same = outcome.instrument == clean.instrument && outcome.result == clean.result;
            if (outcome.success && !same)
            {
                ++counts.wrongSuccess;
                ADD_FAILURE() << "success reported with another result" << outcome.log;
            }
            if (!same && !outcome.failureNamed)
            {
                ++counts.unnamedFailures;
                ADD_FAILURE() << "another result and no failure named" << outcome.log;
            }
            else if (const std::string lost = UnnamedLosses(before, clean.instrument, outcome); !lost.empty())
            {
                ++counts.unnamedFailures;
                ADD_FAILURE() << "files lost without their names shown:" << lost << outcome.log;
            }
            if (!outcome.outOfStep.empty())
            {
                ++counts.outOfStep;
                ADD_FAILURE() << "images out of step:" << outcome.outOfStep << outcome.log;
            }
            bool outside = false;
            for (unsigned p = 0; p < before.size() && p < outcome.instrument.size(); ++p)
            {
                std::set<std::tuple<unsigned, unsigned>> addresses;
                for (const auto& [at, file] : before[p])
                    addresses.insert(at);
                for (const auto& [at, file] : outcome.instrument[p])
                    addresses.insert(at);
                for (const auto& at : addresses)
                {
                    if (own.count({p, std::get<0>(at), std::get<1>(at)}))
                        continue;
                    const bool was = before[p].count(at) > 0, is = outcome.instrument[p].count(at) > 0;
                    if (was != is || (was && !(before[p].at(at) == outcome.instrument[p].at(at))))
                        outside = true;
                }
            }
            if (outside)
            {
                ++counts.outside;
                ADD_FAILURE() << "a file outside the feature's own changed" << outcome.log;
            }
        }
    }

    // The named row of the table.
    void Table(const std::vector<SFeature>& features, const std::string& name)
    {
        for (const SFeature& feature : features)
        {
            if (feature.name != name)
                continue;
            SCounts counts;
            RunTable(feature, counts);
            Print(feature.name, counts);
            return;
        }
        ADD_FAILURE() << "no row " << name;
    }

    static void Print(const std::string& name, const SCounts& c)
    {
        std::printf("fault table %s: %u runs, %u hangs, 0 crashes, %u wrong success reports, %u failures not named, "
                    "%u images out of step, %u changes outside\n",
                    name.c_str(), c.runs, c.hangs, c.wrongSuccess, c.unnamedFailures, c.outOfStep, c.outside);
        std::fflush(stdout);
    }

    // Long enough for a reply time-out and both clean-ups on a loaded machine.
    static constexpr long kHangMs = 30000;
    static constexpr const char* kUnknownName = "(Unknown name)";
    const wxString folder = FeatureTestSupport::WorkFolder("fault-table");
    const wxString archive = folder + "/Backup.tv4b";
    const wxString kept = folder + "/Kept.tv4b";
};
}  // namespace FaultTableTests
