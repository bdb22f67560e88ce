// Thresholds, entry formats, location converters and keyboards of the newer
// model descriptions.

#include "External/Brusk/Product/NewerModels/Arden3.h"
#include "External/Brusk/Product/NewerModels/Arden4.h"
#include "External/Brusk/Product/NewerModels/Dorsa2.h"
#include "External/Brusk/Product/NewerModels/Hobra3.h"
#include "External/Brusk/Product/NewerModels/Jussa4.h"
#include "External/Brusk/Product/NewerModels/Kaldo4.h"
#include "External/Brusk/Product/NewerModels/Kaldo5.h"
#include "External/Brusk/Product/NewerModels/Kaldo6.h"
#include "External/Brusk/Product/NewerModels/Sprat.h"
#include "External/Brusk/Product/NewerModels/Vorta3.h"
#include "External/Brusk/Product/NewerModels/Vorta4.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ModelRulesTests
{
using namespace Brusk::Product;
using Brusk::FileSystem::CFileType;
using Brusk::FileStream::EStreamType;
using Maker = std::function<std::unique_ptr<CProductBase>(SCaps const&)>;

// Wraps the constructor of T in a common function type, so that one table can hold rows for
// different classes. T has to derive from CProductBase and be constructible from SCaps. The class
// is fixed by the row and not by the id in the caps, which is why the tests can pass 0 there.
template <class T>
Maker MakerOf()
{
    return [](SCaps const& caps) { return std::unique_ptr<CProductBase>(new T(caps)); };
}

SPartition const& Part(CProductBase& model, char const* name)
{
    SPartition* partition = model.GetPartitionByName(wxString::FromAscii(name));
    EXPECT_NE(partition, nullptr) << name;
    return *partition;
}

// Asks the Piano partition about a piano file of version 600; 0 from the partition means it is
// accepted.
bool TakesPianoV6(CProductBase& model)
{
    return Part(model, "Piano").GetFileTypeSupported(CFileType::s_kTPNO, 600) == 0;
}

// Rows come in groups just below and just at a threshold, so an off-by-one or a swapped comparison
// fails one of them. Where OS and build both count, one row misses each condition in turn: Kaldo 5
// shows the sample category at OS 101 with build 379, but not at 101 with 378, nor at 100 with
// 500.
TEST(NewerModelRules, OsVersionAndBuildThresholds)
{
    struct SCase
    {
        char const* name;
        Maker make;
        unsigned os;
        unsigned build;
        unsigned ft;
        // Reduces a model to one yes or no, so thresholds on quite different properties can share
        // a table and a loop.
        std::function<bool(CProductBase&)> probe;
        bool expected;
    };
    auto pianoV6 = [](CProductBase& m) { return TakesPianoV6(m); };
    auto clip = [](CProductBase& m) { return m.IsClipforge3Supported(); };
    auto sampCategory = [](CProductBase& m) { return Part(m, "Samp Lib").m_colCategory; };
    auto sampV2 = [](CProductBase& m) { return Part(m, "Samp Lib").GetFileTypeSupported(CFileType::s_kTSMP, 250) == 0; };
    // Both conditions have to hold: a set list that is visible but cannot be bundled counts as not
    // shown.
    auto setListShown = [](CProductBase& m) {
        return !Part(m, "Set List").m_hidden && Part(m, "Set List").IsBundleSupported();
    };
    // True while entry 0 prints as "01", which is the running number format. Vorta 3 has it up to
    // OS 140. From 141 the first digit is the page and the second the place on it, so the probe
    // turns false.
    auto paged = [](CProductBase& m) { return Part(m, "Program").FormatEntry(0) == wxS("01"); };
    const SCase cases[] = {
        {"Vorta 3 piano below", MakerOf<CVorta3>(), 160, 1, 9, pianoV6, false},
        {"Vorta 3 piano at", MakerOf<CVorta3>(), 161, 1, 9, pianoV6, true},
        {"Vorta 3 program numbers below", MakerOf<CVorta3>(), 140, 1, 9, paged, true},
        {"Vorta 3 program pages at", MakerOf<CVorta3>(), 141, 1, 9, paged, false},
        {"Vorta 3 clips below", MakerOf<CVorta3>(), 225, 1, 9, clip, false},
        {"Vorta 3 clips at", MakerOf<CVorta3>(), 226, 1, 9, clip, true},
        {"Kaldo 5 piano below", MakerOf<CKaldo5>(), 144, 500, 9, pianoV6, false},
        {"Kaldo 5 piano at", MakerOf<CKaldo5>(), 145, 500, 9, pianoV6, true},
        {"Kaldo 5 category build below", MakerOf<CKaldo5>(), 101, 378, 9, sampCategory, false},
        {"Kaldo 5 category OS below", MakerOf<CKaldo5>(), 100, 500, 9, sampCategory, false},
        {"Kaldo 5 category at both", MakerOf<CKaldo5>(), 101, 379, 9, sampCategory, true},
        {"Kaldo 5 set list protocol 8", MakerOf<CKaldo5>(), 140, 500, 8, setListShown, false},
        {"Kaldo 5 set list protocol 9", MakerOf<CKaldo5>(), 140, 500, 9, setListShown, true},
        {"Kaldo 4 samples build below", MakerOf<CKaldo4>(), 120, 203, 9, sampV2, false},
        {"Kaldo 4 samples OS below", MakerOf<CKaldo4>(), 118, 204, 9, sampV2, false},
        {"Kaldo 4 samples at both", MakerOf<CKaldo4>(), 119, 204, 9, sampV2, true},
        {"Kaldo 6 piano below", MakerOf<CKaldo6>(), 120, 1, 9, pianoV6, false},
        {"Kaldo 6 piano at", MakerOf<CKaldo6>(), 121, 1, 9, pianoV6, true},
        {"Kaldo 6 clips build below", MakerOf<CKaldo6>(), 215, 606, 9, clip, false},
        {"Kaldo 6 clips at", MakerOf<CKaldo6>(), 215, 607, 9, clip, true},
        {"Kaldo 6 clips OS below", MakerOf<CKaldo6>(), 214, 9999, 9, clip, false},
        {"Arden 3 piano below", MakerOf<CArden3>(), 122, 1, 9, pianoV6, false},
        {"Arden 3 piano at", MakerOf<CArden3>(), 123, 1, 9, pianoV6, true},
        {"Arden 4 piano below", MakerOf<CArden4>(), 102, 1, 9, pianoV6, false},
        {"Arden 4 piano at", MakerOf<CArden4>(), 103, 1, 9, pianoV6, true},
        {"Arden 4 clips build below", MakerOf<CArden4>(), 215, 282, 9, clip, false},
        {"Arden 4 clips at", MakerOf<CArden4>(), 216, 283, 9, clip, true},
    };
    for (SCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The values are instrument id, OS version, build, transfer protocol and model number, in
        // that order. Each row gets a new model, so nothing carries over from the row before.
        auto model = c.make(SCaps{0, c.os, c.build, c.ft, 0});
        EXPECT_EQ(c.probe(*model), c.expected);
    }
}

// New chooses between two classes by the transfer protocol alone: OS 120 is passed in all rows,
// even though it lies above the maximum of 112 reported at protocol 7. The version ranges meet
// without a gap, 100 to 112 for one class and 113 upwards for the other.
TEST(NewerModelRules, JussaClassFollowsTheTransferProtocol)
{
    struct SCase
    {
        unsigned ft;
        unsigned min;
        unsigned recommended;
        unsigned max;
        // True for the class used from protocol 8 on, which also supports content version 1.
        // Version 0 is supported by both classes and version 2 by neither.
        bool second;
    } const cases[] = {{7, 100, 112, 112, false}, {8, 113, 130, kVersionUnlimited, true},
                       {10, 113, 130, kVersionUnlimited, true}};
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.ft);
        // New hands the model back through a raw pointer. The unique_ptr takes it over after the
        // fatal check, so it is freed at the end of the round.
        CProductBase* raw = nullptr;
        ASSERT_EQ(CJussa4Base::New(SCaps{36, 120, 1, c.ft, 0}, &raw), 0);
        std::unique_ptr<CProductBase> model(raw);
        EXPECT_EQ(model->GetVersion_Min(), c.min);
        EXPECT_EQ(model->GetVersion_Recommended(), c.recommended);
        EXPECT_EQ(model->GetVersion_Max(), c.max);
        EXPECT_EQ(model->ContentVersion_IsSupported(1), c.second);
        EXPECT_TRUE(model->ContentVersion_IsSupported(0));
        EXPECT_FALSE(model->ContentVersion_IsSupported(2));
    }
    unsigned min = 0, recommended = 0;
    EXPECT_TRUE(CJussa4Base::GetVersionMinAndRecommended(Pellix::eInstrumentId_Jussa4, &min, &recommended));
    EXPECT_EQ(min, 100u);
    EXPECT_EQ(recommended, 130u);
    // The 7 is a marker: a refused id has to return false and leave min as the caller set it.
    min = recommended = 7;
    EXPECT_FALSE(CJussa4Base::GetVersionMinAndRecommended(Pellix::eInstrumentId_JussaA1, &min, &recommended));
    EXPECT_EQ(min, 7u);
}

// Locations count from 0 and the printed numbers from 1. In the paged formats the page is location
// / size + 1 and the place is location % size + 1. With the five places of Vorta 3, location 7
// gives page 2, place 3, hence "23".
TEST(NewerModelRules, EntryFormats)
{
    struct SCase
    {
        char const* name;
        Maker make;
        unsigned os;
        char const* partition;
        // The chosen values sit around page ends, where a wrong page size shows. Vorta 4 has eight
        // places, so 15 is still "28" and 16 is "31". Dorsa 2 has six, so 5 is "16" and 6 is "21".
        // Kaldo 4 has four, so 5 is "02:2", and Kaldo 6 also has four, so 6 is "23".
        unsigned location;
        // Kaldo 5 samples run from 01 to 99 and go on with a letter and a digit, to stay within
        // two characters. Location 98 is number 99, location 99 is number 100 and prints "A0", 108
        // prints "A9" and 109 starts the next letter with "B0".
        char const* expected;
    } const cases[] = {
        {"Vorta 3 numbers", MakerOf<CVorta3>(), 140, "Program", 0, "01"},
        {"Vorta 3 numbers 7", MakerOf<CVorta3>(), 140, "Program", 6, "07"},
        {"Vorta 3 pages", MakerOf<CVorta3>(), 141, "Program", 5, "21"},
        {"Vorta 3 pages 7", MakerOf<CVorta3>(), 141, "Program", 7, "23"},
        {"Vorta 4 first", MakerOf<CVorta4>(), 100, "Program", 0, "11"},
        {"Vorta 4 page 2", MakerOf<CVorta4>(), 100, "Program", 9, "22"},
        {"Vorta 4 last of page 2", MakerOf<CVorta4>(), 100, "Program", 15, "28"},
        {"Vorta 4 page 3", MakerOf<CVorta4>(), 100, "Program", 16, "31"},
        {"Kaldo 4 first", MakerOf<CKaldo4>(), 120, "Program", 0, "01:1"},
        {"Kaldo 4 second bank", MakerOf<CKaldo4>(), 120, "Program", 5, "02:2"},
        {"Kaldo 5 samples 99", MakerOf<CKaldo5>(), 140, "Samp Lib", 98, "99"},
        {"Kaldo 5 samples A0", MakerOf<CKaldo5>(), 140, "Samp Lib", 99, "A0"},
        {"Kaldo 5 samples A9", MakerOf<CKaldo5>(), 140, "Samp Lib", 108, "A9"},
        {"Kaldo 5 samples B0", MakerOf<CKaldo5>(), 140, "Samp Lib", 109, "B0"},
        {"Kaldo 6 first", MakerOf<CKaldo6>(), 250, "Program", 0, "11"},
        {"Kaldo 6 bank 2", MakerOf<CKaldo6>(), 250, "Program", 6, "23"},
        {"Arden 3 first", MakerOf<CArden3>(), 122, "Program", 0, "11"},
        {"Arden 3 bank 2", MakerOf<CArden3>(), 122, "Program", 7, "23"},
        {"Arden 4 bank 2 end", MakerOf<CArden4>(), 250, "Program", 9, "25"},
        {"Dorsa 2 six a bank", MakerOf<CDorsa2>(), 100, "Program", 6, "21"},
        {"Dorsa 2 bank 1 end", MakerOf<CDorsa2>(), 100, "Program", 5, "16"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // OS is the one value that varies, because it decides between the two Vorta 3 formats.
        auto model = c.make(SCaps{0, c.os, 1000, 9, 0});
        EXPECT_EQ(Part(*model, c.partition).FormatEntry(c.location), wxString::FromAscii(c.expected));
    }
}

// A converter translates the bank and entry stored with a file into a place on the target model.
// Piano files change bank and keep their entry, and the target differs by model: bank 15 becomes 3
// on Kaldo 5 but 5 on Kaldo 6.
TEST(NewerModelRules, LocationConverters)
{
    // Serves two purposes: the starting value that shows whether an output was touched, and the
    // expected entry where the bank is known but no entry is fixed.
    constexpr unsigned kNone = 0xFFFFFFFF;
    const CFileType tpno = CFileType::s_kTPNO;
    const CFileType tsmp = CFileType::s_kTSMP;
    const CFileType tj4p(wxString(wxS("tj4p")));
    const CFileType tj4s(wxString(wxS("tj4s")));
    // Vorta 3 and Vorta 4 convert pianos from both of these stream types, while Vorta 4 converts
    // samples from VBIN only and leaves those from TSP alone.
    const auto vbin = Brusk::FileStream::kStreamType_VBIN;
    const auto tsp = Brusk::FileStream::kStreamType_TSP;
    const auto plain = EStreamType(0);
    // Main category in the high half, sub category in the low half: cat(10, 7) is 0x000A0007.
    auto cat = [](unsigned main, unsigned sub) { return main << 16 | sub; };
    struct SCase
    {
        char const* name;
        Maker make;
        unsigned ft;
        CFileType type;
        EStreamType stream;
        unsigned category;
        unsigned bank;
        unsigned entry;
        // 0 means the converter has given a place, even if it equals the old one, and 1 that it
        // does not handle the file and leaves both outputs alone. Jussa protocol 8 at bank 1,
        // entry 10 is a 0 with nothing moved.
        int result;
        // For samples on Vorta 4 and Dorsa 2 the category decides the bank. A sample of 10/7 that
        // is already in bank 20 keeps entry 4, while one from bank 3 goes to bank 20 without a
        // fixed entry, since its old number belonged to another bank. Categories without a bank of
        // their own, such as 12/5 or 19/0, end up in bank 25.
        unsigned newBank;
        // Jussa performances convert between one bank of 100 and two of 50. At protocol 7, bank 1,
        // entry 10 becomes bank 0, entry 50 + 10 = 60. At protocol 8, entry 75 from a VBIN stream
        // becomes bank 1, entry 75 - 50 = 25, while entry 49 is still in the lower half and stays.
        unsigned newEntry;
    } const cases[] = {
        {"Vorta 3 piano bank 0", MakerOf<CVorta3>(), 9, tpno, vbin, 0, 0, 3, 0, 4, 3},
        {"Vorta 3 piano bank 17", MakerOf<CVorta3>(), 9, tpno, tsp, 0, 17, 3, 0, 4, 3},
        {"Vorta 3 piano bank 6", MakerOf<CVorta3>(), 9, tpno, vbin, 0, 6, 3, 0, 1, 3},
        {"Vorta 3 piano bank 16", MakerOf<CVorta3>(), 9, tpno, vbin, 0, 16, 3, 0, 5, 3},
        {"Vorta 3 plain piano stays", MakerOf<CVorta3>(), 9, tpno, plain, 0, 6, 3, 1, kNone, kNone},
        {"Vorta 3 samples stay", MakerOf<CVorta3>(), 9, tsmp, vbin, cat(9, 2), 3, 3, 1, kNone, kNone},
        {"Vorta 4 piano bank 8", MakerOf<CVorta4>(), 9, tpno, vbin, 0, 8, 1, 0, 5, 1},
        {"Vorta 4 piano bank 14", MakerOf<CVorta4>(), 9, tpno, vbin, 0, 14, 1, 0, 4, 1},
        {"Vorta 4 piano bank 16", MakerOf<CVorta4>(), 9, tpno, tsp, 0, 16, 1, 0, 5, 1},
        {"Vorta 4 sample in its bank", MakerOf<CVorta4>(), 9, tsmp, vbin, cat(10, 7), 20, 4, 0, 20, 4},
        {"Vorta 4 sample elsewhere", MakerOf<CVorta4>(), 9, tsmp, vbin, cat(10, 7), 3, 4, 0, 20, kNone},
        {"Vorta 4 unknown sub", MakerOf<CVorta4>(), 9, tsmp, vbin, cat(12, 5), 25, 4, 0, 25, 4},
        {"Vorta 4 undefined", MakerOf<CVorta4>(), 9, tsmp, vbin, cat(0, 0), 2, 4, 0, 25, kNone},
        {"Vorta 4 plain sample stays", MakerOf<CVorta4>(), 9, tsmp, plain, cat(10, 7), 3, 4, 1, kNone, kNone},
        {"Vorta 4 pack sample stays", MakerOf<CVorta4>(), 9, tsmp, tsp, cat(10, 7), 3, 4, 1, kNone, kNone},
        {"Kaldo 4 bank 6", MakerOf<CKaldo4>(), 9, tpno, vbin, 0, 6, 2, 0, 1, 2},
        {"Kaldo 4 bank 0", MakerOf<CKaldo4>(), 9, tpno, vbin, 0, 0, 2, 0, 3, 2},
        {"Kaldo 4 bank 8", MakerOf<CKaldo4>(), 9, tpno, vbin, 0, 8, 2, 0, 3, 2},
        {"Kaldo 4 plain stays", MakerOf<CKaldo4>(), 9, tpno, plain, 0, 6, 2, 1, kNone, kNone},
        {"Kaldo 5 bank 7", MakerOf<CKaldo5>(), 9, tpno, vbin, 0, 7, 2, 0, 5, 2},
        {"Kaldo 5 bank 15", MakerOf<CKaldo5>(), 9, tpno, vbin, 0, 15, 2, 0, 3, 2},
        {"Kaldo 6 bank 15", MakerOf<CKaldo6>(), 9, tpno, vbin, 0, 15, 2, 0, 5, 2},
        {"Kaldo 6 bank 16", MakerOf<CKaldo6>(), 9, tpno, vbin, 0, 16, 2, 0, 4, 2},
        {"Arden 3 bank 4", MakerOf<CArden3>(), 9, tpno, vbin, 0, 4, 2, 0, 4, 2},
        {"Arden 3 bank 15", MakerOf<CArden3>(), 9, tpno, vbin, 0, 15, 2, 0, 3, 2},
        {"Arden 4 bank 6", MakerOf<CArden4>(), 9, tpno, vbin, 0, 6, 2, 0, 1, 2},
        {"Dorsa 2 bank 14", MakerOf<CDorsa2>(), 9, tpno, vbin, 0, 14, 2, 0, 4, 2},
        {"Dorsa 2 bank 0", MakerOf<CDorsa2>(), 9, tpno, vbin, 0, 0, 2, 0, 5, 2},
        {"Dorsa 2 sample in its bank", MakerOf<CDorsa2>(), 9, tsmp, vbin, cat(9, 2), 16, 7, 0, 16, 7},
        {"Dorsa 2 sample elsewhere", MakerOf<CDorsa2>(), 9, tsmp, vbin, cat(9, 2), 3, 7, 0, 16, kNone},
        {"Dorsa 2 no sub row", MakerOf<CDorsa2>(), 9, tsmp, vbin, cat(12, 3), 3, 7, 0, 25, kNone},
        {"Dorsa 2 unknown main", MakerOf<CDorsa2>(), 9, tsmp, vbin, cat(19, 0), 3, 7, 0, 25, kNone},
        {"Dorsa 2 any sub", MakerOf<CDorsa2>(), 9, tsmp, vbin, cat(3, 9), 0, 7, 0, 0, 7},
        {"Dorsa 2 plain sample stays", MakerOf<CDorsa2>(), 9, tsmp, plain, cat(9, 2), 3, 7, 1, kNone, kNone},
        {"Jussa v7 bank 1 joins bank 0", MakerOf<CJussa4_FTv7>(), 7, tj4p, plain, 0, 1, 10, 0, 0, 60},
        {"Jussa v8 bank 1 stays", MakerOf<CJussa4_FTv8>(), 8, tj4p, plain, 0, 1, 10, 0, 1, 10},
        {"Jussa v8 upper half moves on", MakerOf<CJussa4_FTv8>(), 8, tj4p, vbin, 0, 0, 75, 0, 1, 25},
        {"Jussa v8 lower half stays", MakerOf<CJussa4_FTv8>(), 8, tj4p, vbin, 0, 2, 49, 0, 2, 49},
        {"Jussa v7 upper half stays", MakerOf<CJussa4_FTv7>(), 7, tj4p, vbin, 0, 0, 75, 0, 0, 75},
        {"Jussa programs stay", MakerOf<CJussa4_FTv7>(), 7, tj4s, vbin, 0, 1, 10, 1, kNone, kNone},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto model = c.make(SCaps{0, 300, 1000, c.ft, 0});
        // Reset in every round, as a value left from the row before would hide an output that was
        // not written.
        unsigned bank = kNone, entry = kNone;
        EXPECT_EQ(model->GetLocationConverter()->ConvertLocation(c.type, c.stream, c.category, c.bank, c.entry,
                                                                 &bank, &entry),
                  c.result);
        EXPECT_EQ(bank, c.newBank);
        EXPECT_EQ(entry, c.newEntry);
    }
    unsigned bank = 9, entry = 9;
    CHobra3 hobra(SCaps{58, 112, 1, 9, 0});
    // Compares addresses: Hobra 3 has no converter of its own and hands out the shared default
    // one.
    EXPECT_EQ(hobra.GetLocationConverter(), &Brusk::FileStream::IConvert::GetDefault());
    // The temporary CSprat lives until the end of the whole expression, so the converter it
    // returns can still be used for the call.
    EXPECT_NE(CSprat(SCaps{}).GetLocationConverter()->ConvertLocation(tpno, vbin, 0, 6, 2, &bank, &entry), 0);
}

// The key numbers are MIDI notes, both ends included: 21 to 108 is 88 keys, 29 to 101 and 28 to
// 100 are 73, 36 to 96 is 61 and 36 to 84 is 49.
TEST(NewerModelRules, KeyboardsByModelNumber)
{
    struct SCase
    {
        char const* name;
        Maker make;
        unsigned short model;
        // What SetModel returns: 0 for accepted, 5 for a refused number. Accepted does not imply a
        // known keyboard, as Kaldo 5 model 3 and Arden 3 return 0 with both keys at 0. Refused
        // does not imply an empty one either, as Arden 4 model 1 returns 5 and still reports 21 to
        // 108. Code that needs the range has to look at the keys themselves.
        int result;
        unsigned lo;
        unsigned hi;
    } const cases[] = {
        {"Vorta 3 model 1", MakerOf<CVorta3>(), 1, 0, 29, 101},  {"Vorta 3 model 2", MakerOf<CVorta3>(), 2, 0, 21, 108},
        {"Vorta 3 model 4", MakerOf<CVorta3>(), 4, 0, 29, 101},  {"Vorta 3 model 5", MakerOf<CVorta3>(), 5, 0, 21, 108},
        {"Vorta 3 model 9", MakerOf<CVorta3>(), 9, 0, 21, 108},  {"Vorta 4 model 1", MakerOf<CVorta4>(), 1, 0, 29, 101},
        {"Vorta 4 model 2", MakerOf<CVorta4>(), 2, 0, 21, 108},  {"Kaldo 4 model 1", MakerOf<CKaldo4>(), 1, 0, 36, 96},
        {"Kaldo 4 model 3", MakerOf<CKaldo4>(), 3, 0, 29, 101},  {"Kaldo 4 model 0", MakerOf<CKaldo4>(), 0, 5, 0, 0},
        {"Kaldo 4 model 4", MakerOf<CKaldo4>(), 4, 5, 0, 0},     {"Kaldo 5 model 0", MakerOf<CKaldo5>(), 0, 0, 36, 96},
        {"Kaldo 5 model 2", MakerOf<CKaldo5>(), 2, 0, 29, 101},  {"Kaldo 5 model 3", MakerOf<CKaldo5>(), 3, 0, 0, 0},
        {"Kaldo 6 model 0", MakerOf<CKaldo6>(), 0, 0, 28, 100},  {"Kaldo 6 model 2", MakerOf<CKaldo6>(), 2, 0, 36, 96},
        {"Kaldo 6 model 3", MakerOf<CKaldo6>(), 3, 5, 0, 0},     {"Arden 4 model 0", MakerOf<CArden4>(), 0, 0, 21, 108},
        {"Arden 4 model 1", MakerOf<CArden4>(), 1, 5, 21, 108},  {"Dorsa 2 model 1", MakerOf<CDorsa2>(), 1, 0, 28, 100},
        {"Dorsa 2 model 2", MakerOf<CDorsa2>(), 2, 5, 21, 108},  {"Arden 3 any", MakerOf<CArden3>(), 7, 0, 0, 0},
        {"Jussa A1 fixed", MakerOf<CSprat>(), 3, 0, 36, 84},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built with model number 0, so the number under test arrives through SetModel and not
        // through the constructor.
        auto model = c.make(SCaps{0, 300, 1000, 9, 0});
        EXPECT_EQ(model->SetModel(c.model), c.result);
        EXPECT_EQ(model->GetKeyboardLoKey(), c.lo);
        EXPECT_EQ(model->GetKeyboardHiKey(), c.hi);
    }
}

// The supported versions form a small range for each model, checked at its edges. Vorta 3 takes 3
// to 5 with both ends included, so 2 and 6 are refused. Other rows show that support for version 1
// cannot be taken for granted: Kaldo 5, Kaldo 6, Arden 3 and CSprat have it, Arden 4 and Hobra 3
// do not.
TEST(NewerModelRules, ContentVersions)
{
    struct SCase
    {
        char const* name;
        Maker make;
        unsigned version;
        bool supported;
    } const cases[] = {
        {"Vorta 3 below", MakerOf<CVorta3>(), 2, false}, {"Vorta 3 low end", MakerOf<CVorta3>(), 3, true},
        {"Vorta 3 high end", MakerOf<CVorta3>(), 5, true}, {"Vorta 3 above", MakerOf<CVorta3>(), 6, false},
        {"Kaldo 5 one", MakerOf<CKaldo5>(), 1, true},    {"Kaldo 5 two", MakerOf<CKaldo5>(), 2, false},
        {"Kaldo 6 zero", MakerOf<CKaldo6>(), 0, false},  {"Kaldo 6 one", MakerOf<CKaldo6>(), 1, true},
        {"Arden 3 one", MakerOf<CArden3>(), 1, true},    {"Arden 3 two", MakerOf<CArden3>(), 2, false},
        {"Arden 4 one", MakerOf<CArden4>(), 1, false},   {"Sprat one", MakerOf<CSprat>(), 1, true},
        {"Sprat two", MakerOf<CSprat>(), 2, false},      {"Hobra one", MakerOf<CHobra3>(), 1, false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The model is a temporary that is destroyed at the end of the statement, after the answer
        // has been compared.
        EXPECT_EQ(c.make(SCaps{0, 300, 1000, 9, 0})->ContentVersion_IsSupported(c.version), c.supported);
    }
}
}  // namespace ModelRulesTests
