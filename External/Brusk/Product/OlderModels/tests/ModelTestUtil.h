#pragma once

// Helpers shared by the model tests: descriptions built from capabilities,
// the instrument's partition list, and small instrument files written from
// their byte layouts.

#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/OlderModels/ModelMakers.h"
#include "External/Brusk/Product/ProductBase.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ModelTestUtil
{
using namespace Brusk::Product;

inline SCaps Caps(uint32_t id, uint32_t os, uint32_t build, uint32_t ft = 7, uint32_t model = 0)
{
    return SCaps{id, os, build, ft, model};
}

template <class T>
std::unique_ptr<T> Make(SCaps const& caps)
{
    return std::make_unique<T>(caps);
}

template <class T>
bool Is(CProductBase const* model)
{
    return dynamic_cast<T const*>(model) != nullptr;
}

// A registry whose table holds the makers of this library.
class CRegistry
{
public:
    CRegistry() : m_table(WithMakers(GetModelTable(), GetModelMakers())), m_product(m_table) {}
    CProduct& Get() { return m_product; }

private:
    std::vector<SModelEntry> m_table;
    CProduct m_product;
};

// The instrument's partition list, in its own numbering.
class CPartitionList : public IPartitionSource
{
public:
    explicit CPartitionList(std::vector<wxString> names) : m_names(std::move(names)) {}
    unsigned GetPartitionCnt() const override { return unsigned(m_names.size()); }
    wxString GetPartitionName(unsigned index) const override { return m_names.at(index); }

private:
    std::vector<wxString> m_names;
};

inline std::vector<wxString> PartitionNames(CProductBase const& model)
{
    std::vector<wxString> names;
    for (auto const& entry : model.GetPartitions())
        names.push_back(entry.first);
    return names;
}

// Every partition the model lists answers by its name and, once the
// instrument reported its list, by its number; one past the list is the
// fallback partition.
inline void ExpectPartitionsFound(CProductBase& model, std::vector<wxString> const& expected)
{
    std::vector<wxString> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(PartitionNames(model), sortedExpected);
    model.OnConnect(static_cast<IPartitionSource const&>(CPartitionList(expected)));
    for (unsigned i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(model.GetPartitionByName(expected[i])->GetName(), expected[i]);
        EXPECT_TRUE(model.IsPartitionSupported(expected[i]));
        EXPECT_EQ(model.GetPartition(i)->GetName(), expected[i]);
    }
    EXPECT_EQ(model.GetPartition(unsigned(expected.size())), &g_dummyPart);
}

inline SPartition const& Part(CProductBase& model, wxString const& name)
{
    return *model.GetPartitionByName(name);
}

// ---------------------------------------------------------------- files

using Bytes = std::vector<uint8_t>;

inline void PutLe(Bytes& b, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline void PutBe(Bytes& b, size_t at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

// A sound pack: VTSP header (first header 22 bytes with a byte sum over the
// rest, second header with the main type at 24 and the entry + 1 at 124).
inline Bytes MakeVtsp(uint8_t mainType, uint8_t entryPlusOne)
{
    Bytes b(125 + 32, 0);
    b[0] = 'V', b[1] = 'T', b[2] = 'S', b[3] = 'P';
    PutBe(b, 4, 0x440, 2);
    PutBe(b, 22, 0x440, 2);
    b[24] = mainType;
    b[26] = 1;
    b[124] = entryPlusOne;
    for (size_t i = 125; i < b.size(); ++i)
        b[i] = uint8_t(i * 3);
    uint32_t sum = 0;
    for (size_t i = 22; i < b.size(); ++i)
        sum += b[i];
    PutBe(b, 6, sum, 4);
    return b;
}

// A version-1 VBIN container (44-byte little-endian header) around payload;
// the payload CRC is left 0, as readers that skip verification never look.
inline Bytes MakeVbin(wxString const& type, uint16_t bank, uint16_t entry, Bytes const& payload)
{
    Bytes b(44, 0);
    b[0] = 'V', b[1] = 'B', b[2] = 'I', b[3] = 'N';
    PutLe(b, 4, 1, 4);
    for (size_t i = 0; i < 4 && i < type.length(); ++i)
        b[8 + i] = uint8_t(type[i].GetValue());
    PutLe(b, 12, bank, 2);
    PutLe(b, 14, entry, 2);
    PutLe(b, 16, 0xFFFFFFFF, 4);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline std::string Path(wxString const& folder, wxString const& name)
{
    return (folder + wxFileName::GetPathSeparator() + name).ToStdString();
}

inline void MakeDirs(wxString const& root, wxString const& relative)
{
    wxFileName::Mkdir(root + wxFileName::GetPathSeparator() + relative, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

inline void WriteFile(wxString const& folder, wxString const& name, Bytes const& bytes)
{
    std::ofstream out(Path(folder, name), std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteText(wxString const& folder, wxString const& name, std::string const& text)
{
    std::ofstream out(Path(folder, name), std::ios::binary);
    out << text;
}

inline Bytes ReadFile(wxString const& folder, wxString const& name)
{
    std::ifstream in(Path(folder, name), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t GetLe(Bytes const& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(b.at(at + i)) << (8 * i);
    return v;
}
}  // namespace ModelTestUtil
