// The dialogs of Substitute and Relink as a test answers them, and a sample
// file on the computer to substitute with.
#pragma once

#include "External/Brusk/FileManager/Feature/Replace.h"
#include "External/Brusk/FileManager/LocalFile/LocalFile.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileType.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

namespace FeatureEndToEndTests
{
// The sound dialog as a test wants it answered: its choice is set beforehand.
class CFakeDlgReplace : public Brusk::FileManager::Feature::IDlgReplace
{
public:
    CFakeDlgReplace(const Brusk::FileManager::Feature::SReplacement& choice, std::vector<std::string>& log)
        : m_choice(choice), m_log(log)
    {
        m_dialog.Create(nullptr, wxID_ANY, "Substitute or Relink");
    }
    wxDialog& GetDialog() override { return m_dialog; }
    void GetReplacement(Brusk::FileManager::Feature::SReplacement& out) const override { out = m_choice; }
    void EnableMultiPartition(const std::vector<unsigned>& partitions) override
    {
        std::string text = "multi";
        for (unsigned p : partitions)
            text += " " + std::to_string(p);
        m_log.push_back(text);
    }

private:
    wxDialog m_dialog;
    Brusk::FileManager::Feature::SReplacement m_choice;
    std::vector<std::string>& m_log;
};

class CFakeDlgDepSelect : public Brusk::FileManager::Feature::IDlgDepSelect
{
public:
    explicit CFakeDlgDepSelect(int index) : m_index(index) { m_dialog.Create(nullptr, wxID_ANY, "Relink"); }
    wxDialog& GetDialog() override { return m_dialog; }
    int GetDepIndex() const override { return m_index; }

private:
    wxDialog m_dialog;
    int m_index;
};

// A sample file in the folder whose header names the bank.
inline Brusk::FileManager::CLocalFilePtr WriteSample(const wxString& folder, const std::string& name, unsigned version,
                                                     unsigned bank = 0, uint8_t fill = 7)
{
    using Brusk::FileSystem::CFileType;
    const wxString path = folder + "/" + name + (version >= 400 ? ".tsmp4" : ".tsmp");
    const std::vector<uint8_t> data(64, fill);
    Brusk::FileStream::CMetaData meta(bank, 0xFFFFFFFF, name, 0xFFFFFFFF, unsigned(data.size()), CFileType::s_kTSMP,
                                      wxDateTime::Now(), version, 0);
    Brusk::FileStream::RUZUFileOutputStream writer(path, meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
    writer.Write(data.data(), data.size());
    EXPECT_TRUE(writer.Close());
    return Brusk::FileManager::CLocalFile::S_GetPtr(path);
}
}  // namespace FeatureEndToEndTests
