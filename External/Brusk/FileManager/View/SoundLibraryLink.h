#pragma once

// What the views need of the Sound Library: the categories of a sound type.
// Nothing answers until the Sound Library installs its source.

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace Brusk::FileManager::View
{
struct SCategory
{
    wxString name;
    uint32_t id;  // x * 65536 + y, as a file's meta data carries it
};

class ICategorySource
{
public:
    // Appends the categories of the sound type in catalogue order.
    virtual void GetCategories(const wxString& soundType, std::vector<SCategory>& categories) const = 0;

    static ICategorySource const* S_Get();
    static void S_Set(ICategorySource const* source);

protected:
    ~ICategorySource() = default;
};

// The Sound Library's name for the sound type a partition holds.
wxString mapPartitionToSoundType(const wxString& partitionName);

// The categories of the sound type of a partition; none without a source.
std::vector<SCategory> CategoriesOfPartition(const wxString& partitionName);
}  // namespace Brusk::FileManager::View
