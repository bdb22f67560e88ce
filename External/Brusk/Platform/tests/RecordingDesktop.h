// A desktop that opens nothing: it installs itself for its lifetime and
// records every path it was asked to open.
#pragma once

#include "External/Brusk/Platform/Desktop.h"

#include <string>
#include <vector>

namespace TestSupport
{
class CRecordingDesktop final : public IDesktop
{
public:
    explicit CRecordingDesktop(bool installersValid = false) : valid(installersValid) { S_Set(this); }
    ~CRecordingDesktop() { S_Set(nullptr); }
    CRecordingDesktop(const CRecordingDesktop&) = delete;
    CRecordingDesktop& operator=(const CRecordingDesktop&) = delete;

    bool OpenWithDefaultApplication(const wxString& path) const override
    {
        opened.push_back(path.utf8_string());
        return true;
    }
    bool IsInstallerSignatureValid(const wxString&) const override { return valid; }

    bool valid;
    mutable std::vector<std::string> opened;
};
}  // namespace TestSupport
