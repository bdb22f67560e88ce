#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

class wxXmlNode;

namespace Brusk::FileManager
{
// When each cached file was last used: a map from file name (with extension,
// no folder) to local time in whole seconds, stored in "cache_db.xml".
class CCacheDatabase
{
public:
    enum EResult
    {
        kResult_Ok = 0,
        kResult_NotXml = 1,      // the file exists but is no XML document
        kResult_NotWritten = 2,  // the file cannot be written
        kResult_NoFile = 3,
        kResult_BadVersion = 4,  // the root's version is not 1
        kResult_NoVersion = 5,   // no root, or no numeric version on it
    };

    static constexpr size_t kMaxNameLength = 128;

    explicit CCacheDatabase(wxString const& file);

    EResult Read();
    EResult Write();
    EResult WriteIfChanged();

    bool DoesExist(wxString const& name) const;
    void Touch(wxString const& name);
    void Remove(wxString const& name);
    void RemoveAll();
    bool GetOldestEntry(wxString& name) const;
    // Every name, least recently used first; equal times in name order
    // (the order repeated GetOldestEntry and Remove would give).
    std::vector<wxString> GetNamesByAge() const;

    wxString const& GetFileName() const { return m_file; }
    bool IsChanged() const { return m_changed; }
    size_t GetCount() const { return m_entries.size(); }
    // The time of last use of name; invalid when the map does not hold it.
    wxDateTime GetTime(wxString const& name) const;

    // The current local time in whole seconds.
    static wxDateTime S_Now();
    // Test-only: replaces the clock (null restores the real one).
    static void S_SetClockForTest(wxDateTime (*clock)());

private:
    // An entry's place in the order of use: its time, then its name.
    using SAgeKey = std::pair<wxLongLong_t, wxString>;
    static SAgeKey AgeKey(wxString const& name, wxDateTime const& time);

    wxString m_file;
    // wxString orders by code values, case-sensitively.
    std::map<wxString, wxDateTime> m_entries;
    // The same entries least recently used first, so that the oldest is
    // found without a walk over the map.
    std::set<SAgeKey> m_byAge;
    bool m_changed = false;
};

// Reads an entry's date and time as the free-form date parser does: true
// with the local time when the two texts joined by a space give a valid one.
bool ParseLastUse(wxString const& date, wxString const& time, wxDateTime* when);

// True when node has the attribute and its whole text is a base-10 number,
// which is then stored in value.
bool GetPropValLong(wxXmlNode const* node, wxString const& name, long* value);
}  // namespace Brusk::FileManager
