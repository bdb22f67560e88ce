// A file manager over the simulated instrument laid out like a Kaldo 5 at
// OS 1.20: pianos, samples, programs that use them and a set list whose
// songs use programs, with every dependency read into the partition images.
#pragma once

#include "External/Brusk/FileManager/Engine/tests/EngineFixture.h"
#include "External/Brusk/FileManager/View/Colors.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/USB/tests/EventLoop.h"
#include "External/Brusk/Widget/tests/TestAppearance.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>

namespace InfoFixture
{
using namespace EngineFixture;
using Brusk::FileManager::CPartition;

// The model's partition numbers.
enum : unsigned
{
    kPiano = 1,
    kSampLib = 3,
    kProgram = 4,
    kSetList = 5,
};

inline SDepSpec ByAddress(uint32_t status, unsigned partition, unsigned bank, unsigned location)
{
    SDepSpec dep;
    dep.status = status;
    dep.refKind = SDepSpec::eRefByAddress;
    dep.partition = partition;
    dep.bank = bank;
    dep.location = location;
    return dep;
}
inline SDepSpec ByName(uint32_t status, unsigned partition, const char* name)
{
    SDepSpec dep;
    dep.status = status;
    dep.refKind = SDepSpec::eRefByName;
    dep.partition = partition;
    std::snprintf(dep.name, sizeof dep.name, "%s", name);
    return dep;
}
inline SDepSpec NotInUse(unsigned partition)
{
    return ByAddress(3, partition, 0, 0);
}

class CInfoTest : public CEngineTest
{
protected:
    void SetUp() override
    {
        CEngineTest::SetUp();
        ASSERT_EQ(Brusk::Product::Set(Brusk::Product::SCaps{39, 120, 400, 9, 1}), 0);
        frame = new wxFrame(nullptr, wxID_ANY, "Info", wxPoint(20, 20), wxSize(700, 800));
        frame->Show();
    }
    void TearDown() override
    {
        // Gone before the file manager it shows: a paint on a loaded machine
        // may come late, and Destroy alone waits for an idle turn.
        frame->Destroy();
        wxTheApp->ProcessIdle();
        UsbTestSupport::RunFor(20);
        CEngineTest::TearDown();
    }

    // Samp Lib: Choir (1000 bytes), Strings (3000) and Brass (100) in two
    // banks, blocks of 1024 with 16 bytes per file; Piano: Grand; Program:
    // Warm Pad (Grand and no sample), Lost (no piano, a deleted sample) and
    // Airy (Grand and Choir), Bare (nothing in use); Set List: Song A (Warm Pad in slot A) and
    // Song B (Lost in slot A).
    void Build()
    {
        for (const char* name : {"Piano (Native)", "Piano", "Samp Lib (Native)", "Samp Lib", "Program", "Set List",
                                 "Live", "Settings"})
        {
            const unsigned p = sim->AddPartition(name, 1024, 4096);
            sim->Partition(p).info.fileOverhead = 16;
            sim->Partition(p).info.depsSupported = p == kProgram || p == kSetList;
            sim->AddBank(p, "Bank 1", 16);
            sim->AddBank(p, "Bank 2", 16);
        }
        sim->PutFile(kPiano, 0, 0, "Grand", std::vector<uint8_t>(500, 1));
        sim->PutFile(kSampLib, 0, 0, "Choir", std::vector<uint8_t>(1000, 2));
        sim->PutFile(kSampLib, 0, 2, "Strings", std::vector<uint8_t>(3000, 3));
        sim->PutFile(kSampLib, 1, 0, "Brass", std::vector<uint8_t>(100, 4));
        sim->PutFile(kProgram, 0, 0, "Warm Pad", std::vector<uint8_t>(200, 5)).deps = {
            ByAddress(0, kPiano, 0, 0), NotInUse(kSampLib)};
        sim->PutFile(kProgram, 0, 1, "Lost", std::vector<uint8_t>(200, 6)).deps = {
            NotInUse(kPiano), ByName(0, kSampLib, "Deleted Choir")};
        sim->PutFile(kProgram, 0, 2, "Airy", std::vector<uint8_t>(200, 7)).deps = {
            ByAddress(0, kPiano, 0, 0), ByName(0, kSampLib, "Choir")};
        sim->PutFile(kProgram, 0, 3, "Bare", std::vector<uint8_t>(200, 7)).deps = {NotInUse(kPiano),
                                                                                   NotInUse(kSampLib)};
        sim->PutFile(kSetList, 0, 0, "Song A", std::vector<uint8_t>(50, 8)).deps = {
            ByAddress(0, kProgram, 0, 0), NotInUse(kProgram), NotInUse(kProgram), NotInUse(kProgram)};
        sim->PutFile(kSetList, 0, 1, "Song B", std::vector<uint8_t>(50, 9)).deps = {
            ByAddress(0, kProgram, 0, 1), NotInUse(kProgram), NotInUse(kProgram), NotInUse(kProgram)};
        Connect();
        ASSERT_NO_FATAL_FAILURE(StartUp({0, 1, 2, 3, 4, 5, 6, 7}));
        Brusk::Product::Get()->OnConnect(*fm);
        ASSERT_NO_FATAL_FAILURE(ReadDeps());
    }

    void ReadDeps()
    {
        for (unsigned p : {kProgram, kSetList})
        {
            SFileSpecList files;
            for (auto it = fm->GetPartitionConst(p)->Begin(); it != fm->GetPartitionConst(p)->End(); ++it)
                files.push_back(it->second->GetSpec());
            ASSERT_EQ(fm->GetDependencyAsync(files), ICommand::kResult_Success);
            ASSERT_TRUE(WaitReady());
        }
    }

    // Lists the partition anew: every file object of its image is replaced.
    void Relist(unsigned partition)
    {
        ASSERT_EQ(fm->InvalidateAsync(partition), ICommand::kResult_Success);
        ASSERT_TRUE(WaitReady());
    }

    const Brusk::Protocol::FileTransfer::CFile& File(unsigned p, unsigned bank, unsigned location) const
    {
        CPartition::CFile* file = FileAt(SFileSpec(p, bank, location));
        EXPECT_NE(file, nullptr);
        return *file;
    }

    Brusk::Widget::CTestAppearance appearance;
    wxFrame* frame = nullptr;
};
}  // namespace InfoFixture
