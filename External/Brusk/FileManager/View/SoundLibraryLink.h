#pragma once

// What the views need of the Sound Library: the categories of a sound type,
// and its list panel to tell of partition changes. Nothing answers until
// the Sound Library installs its source and its panel.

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

// The Sound Library list panel as a partition page drives it.
class ISoundLibraryPanel
{
public:
    // The contents of the shown partition, bank or category changed.
    virtual void OnPartitionChange() = 0;
    virtual void SelectAllFiles(bool all) = 0;

protected:
    ~ISoundLibraryPanel() = default;
};

// The views' number of a model's category key: the key keeps x in its low
// half and y in its high half, the views x * 65536 + y. 0xFFFFFFFF (every
// category) stays as it is.
constexpr uint32_t ViewCategory(uint32_t key)
{
    return (key << 16) | (key >> 16);
}

// The Sound Library's name for the sound type a partition holds.
wxString mapPartitionToSoundType(const wxString& partitionName);

// The categories of the sound type of a partition; none without a source.
std::vector<SCategory> CategoriesOfPartition(const wxString& partitionName);

// The Sound Library's name of a category of the partition's sound type; empty when it has none.
wxString categoryNameFromSoundLibrary(const wxString& partitionName, uint32_t id);
}  // namespace Brusk::FileManager::View
