/*
 * Sends each message class through a write, a read and a second write at every supported version
 * and compares the two frames byte for byte. Rows supplies a table with one factory per message;
 * the test calls it with the sender of a fresh link, writes the message, feeds the frame to the
 * receiver's port and writes again what the receiver recorded. HandlerKind gives the handler group
 * each id must reach. The ids used are collected and compared with the full id range at the end,
 * so a message id without a row makes the test fail.
 */
#include "instrument-protocol/Protocol/FileTransfer/tests/FtTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace RoundTripTests
{
using namespace FtTestSupport;

// One table entry: the id expected in the frame, a name for failure output, and the way to build a
// filled message.
struct SRow
{
    unsigned id;
    const char* name;
    // Builds a new message on every call, bound to the protocol object passed in, and hands
    // ownership to the caller. The table can thus be built once and used for every version,
    // although each version has its own sender.
    std::function<std::unique_ptr<Port::CMsgBase>(CFileTransferBase*)> make;
};

// M is named explicitly at each call, which lets a lambda without captures convert to the plain
// function pointer. The compiler could not deduce M from a lambda. The filler is captured by value
// and runs each time make is called, after the message has been constructed, so what it sets
// replaces the constructor's defaults.
template <class M> SRow Row(unsigned id, const char* name, void (*fill)(M&))
{
    return {id, name, [fill](CFileTransferBase* p) {
                auto m = std::make_unique<M>(p);
                fill(*m);
                return std::unique_ptr<Port::CMsgBase>(std::move(m));
            }};
}

// Fills three partition records in which the numbers differ from record to record, so records that
// were mixed up or read from a wrong offset change the second frame.
void FillPartList(CRpyPartList& m)
{
    m.m_result = EResult(0);
    m.m_count = 3;
    const char* names[] = {"Program", "Piano", "Samp Lib"};
    for (unsigned i = 0; i < 3; ++i)
    {
        CRpyPartList::SInfo& s = m.m_info[i];
        CopyText(s.name, names[i]);
        // The shifts give block sizes 0x1000, 0x2000 and 0x4000, and write alignments 4, 8 and 16
        // below.
        s.blockSize = 0x1000u << i;
        s.fileOverhead = 0x40 + i;
        s.writeAlignment = 4u << i;
        s.nameLimit = 16 + i;
        // A different pattern of flags per record, so a flag read into the
        // wrong member shows.
        bool* flags[] = {&s.hidden,        &s.flag1,           &s.flag2,          &s.flag3, &s.flag4,
                         &s.flag5,         &s.renameSupported, &s.namesMayRepeat, &s.flag8, &s.eraseSupported,
                         &s.depsSupported, &s.crcSupported,    &s.usageUnknown};
        // Record 0 sets flags 0, 3, 6, 9 and 12, record 1 sets 2, 5, 8 and 11, and record 2 sets
        // 1, 4, 7 and 10. Every flag is thus true in one record and false in the other two. A flag
        // added to the array joins the pattern without further changes.
        for (unsigned f = 0; f < std::size(flags); ++f)
            *flags[f] = ((f + i) % 3) == 0;
    }
}

// Shared by the dependency reply and the set request, which both reach their entries through
// CDepBase. All entries of the table are filled whatever the count, so entries beyond a small
// count hold values that differ from the defaults.
void FillDeps(CDepBase& m, unsigned count)
{
    // The count is stored as given and may exceed kMaxDeps. The loop is bounded by the table
    // instead, so a larger count never makes it write outside m_deps.
    m.m_depCnt = count;
    for (unsigned i = 0; i < kMaxDeps; ++i)
    {
        SDepSpec& d = m.m_deps[i];
        d.valid = (i % 2) == 0;
        d.status = i;
        // Status, partition, bank and location start at 0, 10, 20 and 30. With eight entries these
        // ranges do not overlap, so exchanging two of these fields, or two entries, changes the
        // bytes. Entry 3, for example, has 3, 13, 23 and 33.
        d.partition = 10 + i;
        d.soundId = 0x01000000 + i;
        CopyText(d.name, ("Sound " + std::to_string(i)).c_str());
        d.refKind = i % 2;
        d.bank = 20 + i;
        d.location = 30 + i;
    }
}

// The table of all messages. Most numbers are patterns that differ between the fields of a row, so
// a value read into the wrong member shows up in the second frame. Fillers with an empty body
// belong to messages for which no field is set; they still check the id, the handler and the
// class. A new message needs a row here, and its filler should give every field a value that
// differs from the default and from the neighbouring fields.
std::vector<SRow> Rows()
{
    return {
        Row<CQryPartList>(eQryPartList, "CQryPartList", [](CQryPartList& m) {}),
        Row<CQryBankList>(eQryBankList, "CQryBankList", [](CQryBankList& m) { m.m_partition = 0x62121212; }),
        Row<CReqBegin>(eReqBegin, "CReqBegin", [](CReqBegin& m) { m.m_partition = 0x73131313; }),
        Row<CAckBegin>(eAckBegin, "CAckBegin",
                       [](CAckBegin& m) {
                           // Results are cast from plain numbers. The test compares what travels
                           // and does not care whether a code has a text or suits the message.
                           m.m_result = EResult(20);
                           m.m_partition = 0x25151515;
                       }),
        Row<CReqEnd>(eReqEnd, "CReqEnd", [](CReqEnd& m) {}),
        Row<CQryPartState>(eQryPartState, "CQryPartState", [](CQryPartState& m) { m.m_partition = 0x36161616; }),
        Row<CRpyPartState>(eRpyPartState, "CRpyPartState",
                           [](CRpyPartState& m) {
                               // The result is followed by five counters of the same width, which
                               // could be exchanged unnoticed if they held equal values.
                               m.m_result = EResult(23);
                               m.m_fileCnt = 0x58181818;
                               m.m_freeBlocks = 0x69191919;
                               m.m_usedBlocks = 0x7A1A1A1A;
                               m.m_deletedBlocks = 0x8B1B1B1B;
                               m.m_value5 = 0x2C1C1C1C;
                           }),
        Row<CReqFileCreate>(eReqFileCreate, "CReqFileCreate",
                            [](CReqFileCreate& m) {
                                m.m_bank = 0x3D1D1D1D;
                                m.m_location = 0x4E1E1E1E;
                                m.m_size = 0x5F1F1F1F;
                                m.m_fileType = 0x70202020;
                                m.m_date = 0x81212121;
                                m.m_category = 0x92222222;
                                // The name has 16 characters and so takes 20 bytes with its count.
                                // It is the one field of this request whose size depends on its
                                // content.
                                CopyText(m.m_name, "ReqFileCreate 34");
                            }),
        Row<CAckFileCreate>(eAckFileCreate, "CAckFileCreate",
                            [](CAckFileCreate& m) {
                                m.m_result = EResult(35);
                                m.m_bank = 0x33232323;
                                m.m_location = 0x44242424;
                            }),
        Row<CReqFileOpen>(eReqFileOpen, "CReqFileOpen",
                          [](CReqFileOpen& m) {
                              m.m_bank = 0x66262626;
                              m.m_location = 0x77272727;
                          }),
        Row<CAckFileOpen>(eAckFileOpen, "CAckFileOpen",
                          [](CAckFileOpen& m) {
                              m.m_result = EResult(40);
                              m.m_bank = 0x88282828;
                              m.m_location = 0x99292929;
                          }),
        Row<CReqFileClose>(eReqFileClose, "CReqFileClose",
                           [](CReqFileClose& m) {
                               m.m_bank = 0x4B2B2B2B;
                               m.m_location = 0x5C2C2C2C;
                           }),
        Row<CAckFileClose>(eAckFileClose, "CAckFileClose",
                           [](CAckFileClose& m) {
                               m.m_result = EResult(45);
                               m.m_bank = 0x6D2D2D2D;
                               m.m_location = 0x7E2E2E2E;
                           }),
        Row<CAckFileWrite>(eAckFileWrite, "CAckFileWrite",
                           [](CAckFileWrite& m) {
                               m.m_result = EResult(48);
                               m.m_bank = 0xA0303030;
                               m.m_location = 0x41313131;
                           }),
        Row<CReqFileRead>(eReqFileRead, "CReqFileRead",
                          [](CReqFileRead& m) {
                              m.m_bank = 0x63333333;
                              m.m_location = 0x74343434;
                              m.m_offset = 0x85353535;
                              // This is only the amount asked for. No data goes with a read
                              // request, so the large number needs no buffer behind it, unlike the
                              // length of a write request or a read reply.
                              m.m_length = 0x96363636;
                          }),
        Row<CReqFileDelete>(eReqFileDelete, "CReqFileDelete",
                            [](CReqFileDelete& m) {
                                m.m_bank = 0xA7373737;
                                m.m_location = 0x48383838;
                            }),
        Row<CAckFileDelete>(eAckFileDelete, "CAckFileDelete",
                            [](CAckFileDelete& m) {
                                m.m_result = EResult(7);
                                m.m_bank = 0x59393939;
                                m.m_location = 0x6A3A3A3A;
                            }),
        Row<CReqFileCopy>(eReqFileCopy, "CReqFileCopy",
                          [](CReqFileCopy& m) {
                              m.m_srcBank = 0x8C3C3C3C;
                              m.m_srcLocation = 0x9D3D3D3D;
                              m.m_dstBank = 0xAE3E3E3E;
                              m.m_dstLocation = 0x4F3F3F3F;
                          }),
        Row<CAckFileCopy>(eAckFileCopy, "CAckFileCopy",
                          [](CAckFileCopy& m) {
                              // The answers to copy and move repeat both addresses, so source and
                              // destination get four different numbers. The answer to a swap has
                              // only its result set.
                              m.m_result = EResult(14);
                              m.m_srcBank = 0x71414141;
                              m.m_srcLocation = 0x82424242;
                              m.m_dstBank = 0x93434343;
                              m.m_dstLocation = 0xA4444444;
                          }),
        Row<CReqFileMove>(eReqFileMove, "CReqFileMove",
                          [](CReqFileMove& m) {
                              m.m_srcBank = 0xB5454545;
                              m.m_srcLocation = 0x56464646;
                              m.m_dstBank = 0x67474747;
                              m.m_dstLocation = 0x78484848;
                          }),
        Row<CAckFileMove>(eAckFileMove, "CAckFileMove",
                          [](CAckFileMove& m) {
                              m.m_result = EResult(23);
                              m.m_srcBank = 0x9A4A4A4A;
                              m.m_srcLocation = 0xAB4B4B4B;
                              m.m_dstBank = 0xBC4C4C4C;
                              m.m_dstLocation = 0x5D4D4D4D;
                          }),
        Row<CReqFileSwap>(eReqFileSwap, "CReqFileSwap",
                          [](CReqFileSwap& m) {
                              m.m_srcBank = 0x6E4E4E4E;
                              m.m_srcLocation = 0x7F4F4F4F;
                              m.m_dstBank = 0x90505050;
                              m.m_dstLocation = 0xA1515151;
                          }),
        Row<CAckFileSwap>(eAckFileSwap, "CAckFileSwap", [](CAckFileSwap& m) { m.m_result = EResult(32); }),
        Row<CReqFileRename>(eReqFileRename, "CReqFileRename",
                            [](CReqFileRename& m) {
                                m.m_bank = 0xC3535353;
                                m.m_location = 0x64545454;
                                // The text comes behind bank and location, the same order that the
                                // hand-built rename payloads in the receive tests use.
                                CopyText(m.m_name, "ReqFileRename 84");
                            }),
        Row<CAckFileRename>(eAckFileRename, "CAckFileRename",
                            [](CAckFileRename& m) {
                                m.m_result = EResult(35);
                                m.m_bank = 0x75555555;
                                m.m_location = 0x86565656;
                            }),
        Row<CQryFileInfo>(eQryFileInfo, "CQryFileInfo",
                          [](CQryFileInfo& m) {
                              m.m_bank = 0xA8585858;
                              m.m_location = 0xB9595959;
                          }),
        Row<CQryFileIterate>(eQryFileIterate, "CQryFileIterate",
                             [](CQryFileIterate& m) {
                                 m.m_bank = 0xCA5A5A5A;
                                 m.m_location = 0x6B5B5B5B;
                                 m.m_option = 0x7C5C5C5C;
                             }),
        Row<CRpyFileIterate>(eRpyFileIterate, "CRpyFileIterate",
                             [](CRpyFileIterate& m) {
                                 // The reply sets a result, a bank and a location but no option,
                                 // which only the query has.
                                 m.m_result = EResult(43);
                                 m.m_bank = 0x8D5D5D5D;
                                 m.m_location = 0x9E5E5E5E;
                             }),
        Row<CReqFileSetFocus>(eReqFileSetFocus, "CReqFileSetFocus",
                              [](CReqFileSetFocus& m) {
                                  m.m_bank = 0xC0606060;
                                  m.m_location = 0xD1616161;
                              }),
        Row<CAckFileSetFocus>(eAckFileSetFocus, "CAckFileSetFocus",
                              [](CAckFileSetFocus& m) {
                                  m.m_result = EResult(48);
                                  m.m_bank = 0x72626262;
                                  m.m_location = 0x83636363;
                              }),
        Row<CQryFileGetFocus>(eQryFileGetFocus, "CQryFileGetFocus", [](CQryFileGetFocus& m) {}),
        Row<CRpyFileGetFocus>(eRpyFileGetFocus, "CRpyFileGetFocus",
                              [](CRpyFileGetFocus& m) {
                                  m.m_result = EResult(1);
                                  m.m_bank = 0xA5656565;
                                  m.m_location = 0xB6666666;
                              }),
        Row<CReqFileSetCategory>(eReqFileSetCategory, "CReqFileSetCategory",
                                 [](CReqFileSetCategory& m) {
                                     m.m_bank = 0xD8686868;
                                     m.m_location = 0x79696969;
                                     m.m_category = 0x8A6A6A6A;
                                 }),
        Row<CAckFileSetCategory>(eAckFileSetCategory, "CAckFileSetCategory",
                                 [](CAckFileSetCategory& m) {
                                     m.m_result = EResult(7);
                                     m.m_bank = 0x9B6B6B6B;
                                     m.m_location = 0xAC6C6C6C;
                                 }),
        Row<CReqFileConvert>(eReqFileConvert, "CReqFileConvert",
                             [](CReqFileConvert& m) {
                                 m.m_bank = 0xCE6E6E6E;
                                 m.m_location = 0xDF6F6F6F;
                             }),
        Row<CAckFileConvert>(eAckFileConvert, "CAckFileConvert",
                             [](CAckFileConvert& m) {
                                 m.m_result = EResult(12);
                                 m.m_bank = 0x80707070;
                                 m.m_location = 0x91717171;
                             }),
        Row<CQryFileGetDependency>(eQryFileGetDependency, "CQryFileGetDependency",
                                   [](CQryFileGetDependency& m) {
                                       m.m_bank = 0xB3737373;
                                       m.m_location = 0xC4747474;
                                   }),
        Row<CAckFileSetDependency>(eAckFileSetDependency, "CAckFileSetDependency",
                                   [](CAckFileSetDependency& m) {
                                       m.m_result = EResult(17);
                                       m.m_bank = 0xD5757575;
                                       m.m_location = 0xE6767676;
                                   }),
        Row<CReqEraseBlock>(eReqEraseBlock, "CReqEraseBlock", [](CReqEraseBlock& m) { m.m_blockCnt = 0x98787878; }),
        Row<CReqEraseAll>(eReqEraseAll, "CReqEraseAll", [](CReqEraseAll& m) {}),
        Row<CQryEraseStatus>(eQryEraseStatus, "CQryEraseStatus", [](CQryEraseStatus& m) {}),
        Row<CRpyEraseStatus>(eRpyEraseStatus, "CRpyEraseStatus",
                             [](CRpyEraseStatus& m) {
                                 // Total, done and state are arbitrary here: done is larger than
                                 // total, which is fine because the values are only carried and
                                 // never interpreted.
                                 m.m_result = EResult(21);
                                 m.m_total = 0xBA7A7A7A;
                                 m.m_done = 0xCB7B7B7B;
                                 m.m_state = 0xDC7C7C7C;
                             }),
        Row<CInvalidatePart>(eInvalidatePart, "CInvalidatePart",
                             [](CInvalidatePart& m) { m.m_partition = 0xED7D7D7D; }),
        Row<CInvalidateBank>(eInvalidateBank, "CInvalidateBank",
                             [](CInvalidateBank& m) {
                                 m.m_partition = 0x8E7E7E7E;
                                 m.m_bank = 0x9F7F7F7F;
                             }),
        Row<CInvalidateFile>(eInvalidateFile, "CInvalidateFile",
                             [](CInvalidateFile& m) {
                                 // A notification has no result. This one names partition, bank
                                 // and location, while the two before it stop at the partition and
                                 // at the bank.
                                 m.m_partition = 0xB0808080;
                                 m.m_bank = 0xC1818181;
                                 m.m_location = 0xD2828282;
                             }),
        Row<CReqInvalidateEnable>(eReqInvalidateEnable, "CReqInvalidateEnable",
                                  [](CReqInvalidateEnable& m) {
                                      m.m_partition = 0xE3838383;
                                      // The flag travels as a whole word. The receive tests cover
                                      // the value that reads as on, so this row covers off.
                                      m.m_enable = false;
                                  }),
        Row<CAckInvalidateEnable>(eAckInvalidateEnable, "CAckInvalidateEnable",
                                  [](CAckInvalidateEnable& m) {
                                      m.m_result = EResult(32);
                                      m.m_partition = 0x95858585;
                                  }),
        Row<CReqEraseCancel>(eReqEraseCancel, "CReqEraseCancel", [](CReqEraseCancel& m) {}),
        Row<CReqReset>(eReqReset, "CReqReset", [](CReqReset& m) {}),
        Row<CQryContentVersion>(eQryContentVersion, "CQryContentVersion", [](CQryContentVersion& m) {}),
        Row<CRpyPartList>(eRpyPartList, "CRpyPartList", FillPartList),
        Row<CRpyBankList>(eRpyBankList, "CRpyBankList",
                          [](CRpyBankList& m) {
                              m.m_result = EResult(2);
                              m.m_partition = 4;
                              m.m_count = 2;
                              CopyText(m.m_banks[0].name, "Pads/Strings");
                              m.m_banks[0].entryCnt = 128;
                              // An empty name is sent as a zero count with no characters, and the
                              // entry count behind it must still be found.
                              CopyText(m.m_banks[1].name, "");
                              // A number this close to the top of the range would not survive a
                              // detour through a signed or narrower type unchanged in meaning.
                              m.m_banks[1].entryCnt = 0xFFFFFFFE;
                          }),
        Row<CAckEnd>(eAckEnd, "CAckEnd", [](CAckEnd& m) { m.m_result = EResult(7); }),
        Row<CAckEraseBlock>(eAckEraseBlock, "CAckEraseBlock", [](CAckEraseBlock& m) { m.m_result = EResult(31); }),
        Row<CAckEraseAll>(eAckEraseAll, "CAckEraseAll", [](CAckEraseAll& m) { m.m_result = EResult(32); }),
        Row<CAckEraseCancel>(eAckEraseCancel, "CAckEraseCancel", [](CAckEraseCancel& m) { m.m_result = EResult(30); }),
        Row<CAckReset>(eAckReset, "CAckReset", [](CAckReset& m) { m.m_result = EResult(50); }),
        Row<CReqFileWrite>(eReqFileWrite, "CReqFileWrite",
                           [](CReqFileWrite& m) {
                               // The message keeps only a pointer to the data. The array is static
                               // so that it still exists when the frame is written, long after
                               // this filler has returned. The zero byte in the middle makes sure
                               // that the length, not a terminator, decides how much is sent.
                               static const uint8_t kData[] = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
                               m.m_bank = 3;
                               m.m_location = 9;
                               m.m_offset = 0x00100000;
                               // The length must match the array, since this many bytes are taken
                               // from m_data when the message is written.
                               m.m_length = sizeof kData;
                               m.m_data = kData;
                           }),
        Row<CAckFileRead>(eAckFileRead, "CAckFileRead",
                          [](CAckFileRead& m) {
                              // Static for the same reason as the write data: the message refers
                              // to the array and does not own it.
                              static const uint8_t kData[] = {1, 2, 3};
                              m.m_result = EResult(8);
                              m.m_bank = 3;
                              m.m_location = 9;
                              // The word between location and length. It is set to something other
                              // than zero so that the test notices if the reader drops it.
                              m.m_reserved = 0x55AA55AA;
                              m.m_length = sizeof kData;
                              m.m_data = kData;
                          }),
        Row<CRpyFileInfo>(eRpyFileInfo, "CRpyFileInfo",
                          [](CRpyFileInfo& m) {
                              m.m_result = EResult(1);
                              m.m_bank = 1;
                              m.m_location = 2;
                              m.m_fileType = 0x74706E6F;
                              m.m_size = 300;
                              m.m_version = 101;
                              m.m_date = 1627389952;
                              m.m_category = 3;
                              CopyText(m.m_name, "Bright");
                              // Both the highest and the lowest bit are set, so a cut at either
                              // end of the word is seen.
                              m.m_attrUser = 0x80000001;
                              // Status and CRC do not travel at version 3. The receiver then keeps
                              // its defaults while the sender holds these values, and the frames
                              // are still equal because neither write includes them. At versions
                              // that carry them, a lost value changes the second frame.
                              m.m_status = eFileStatusUnsupportedType;
                              m.m_crc = 0xABCD;
                          }),
        Row<CRpyFileGetDependency>(eRpyFileGetDependency, "CRpyFileGetDependency",
                                   [](CRpyFileGetDependency& m) {
                                       m.m_result = EResult(0);
                                       m.m_bank = 7;
                                       m.m_location = 8;
                                       // A count above the eight entries of the table. The number
                                       // 10 itself has to come back while only eight entries
                                       // travel; a receiver that reduced it to 8 would write a
                                       // different count into the second frame. The reference
                                       // fields of the entries are absent at version 8 and present
                                       // at version 9.
                                       FillDeps(m, 10);
                                   }),
        Row<CReqFileSetDependency>(eReqFileSetDependency, "CReqFileSetDependency",
                                   [](CReqFileSetDependency& m) {
                                       m.m_bank = 7;
                                       m.m_location = 8;
                                       // Here the count is below the table size, so only entries 0
                                       // and 1 are in use although FillDeps has filled the others
                                       // too.
                                       FillDeps(m, 2);
                                   }),
        Row<CRpyContentVersion>(eRpyContentVersion, "CRpyContentVersion",
                                [](CRpyContentVersion& m) { m.m_version = 0x0105; }),
    };
}

char HandlerKind(unsigned id)
{
    // The notifications have to be taken out first, because the parity rule below would sort them
    // into Q or R.
    if (id >= eInvalidatePart && id <= eInvalidateFile)
        return 'I';
    // Requests and queries have even ids below the notifications and odd
    // ids above them.
    const bool even = (id % 2) == 0;
    // An even id below the notifications gives Q, and an even id above them gives R. A new id has
    // to keep to this alternation, or the rule here must change with it.
    return (id < eInvalidatePart ? even : !even) ? 'Q' : 'R';
}

// Every message class at every version: written by one protocol object, read
// by another of the same version and written again, the two frames must be
// the same; so every field that travels survives the trip.
TEST(FileTransferRoundTrip, EveryMessageAtEveryVersion)
{
    const std::vector<SRow> rows = Rows();
    // A set, so the order of the rows in the table does not matter for the comparison at the end.
    std::set<unsigned> seen;
    for (const SRow& row : rows)
    {
        seen.insert(row.id);
        // Both ends are included, so the oldest and the newest accepted version are tested as
        // well.
        for (unsigned v = eVersionMin; v <= eVersionMax; ++v)
        {
            SCOPED_TRACE(std::string(row.name) + " at version " + std::to_string(v));
            // A new link for each version gives sender and receiver the same version and starts
            // the call counter at zero, which the check for exactly one call relies on.
            SLink link(v);
            // The message is bound to the link's sender. Being declared after the link, it is
            // destroyed before it.
            const auto msg = row.make(&link.sender);
            const Bytes frame = WriteFrame(*msg);
            // The header takes 16 bytes and the epilog 2, so 18 is the size of a frame with an
            // empty payload. The check also has to stop the test here, because fixed positions in
            // the frame are read next.
            ASSERT_GE(frame.size(), 18u);
            // The id is expected in byte 15 and the version in byte 11. These are the only checks
            // against fixed positions; comparing two frames from the same writer would not notice
            // a header field that is wrong in both.
            EXPECT_EQ(frame[15], row.id);
            EXPECT_EQ(frame[11], v);

            ASSERT_EQ(Feed(link.receiverPort, frame), 0);
            // This must stop the test on failure: without a delivered message there is nothing
            // behind the pointer that the checks below dereference.
            ASSERT_EQ(link.receiver.calls, 1);
            EXPECT_EQ(link.receiver.lastId, row.id);
            EXPECT_EQ(link.receiver.lastKind, HandlerKind(row.id));
            // Several messages have the same fields, for instance those with only a bank and a
            // location. Dereferencing gives typeid the dynamic type, so a receiver that built a
            // wrong class with a matching layout is found here.
            EXPECT_EQ(typeid(*link.receiver.last), typeid(*msg));
            // The receiver's copy is written under its own protocol object, and equal bytes mean
            // that every field in the frame was read back into the right place. The first frame
            // has to stay alive until here, because the data of a received read reply points into
            // the bytes it was read from.
            EXPECT_EQ(WriteFrame(*link.receiver.last), frame);
        }
    }
    // Every id from 0 to eMsgIDLast must have had a row. Comparing the sets also fails for a row
    // whose id lies beyond the last one, and the failure output shows which ids differ.
    std::set<unsigned> all;
    for (unsigned id = 0; id <= eMsgIDLast; ++id)
        all.insert(id);
    EXPECT_EQ(seen, all);
}
}  // namespace RoundTripTests
