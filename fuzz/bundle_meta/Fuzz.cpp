// Reads arbitrary bytes as a program bundle's meta.xml. A document that loads
// names no path outside the bundle, writes back to a document that loads the
// same, and builds a file tree whose walks all end.
#include "External/Brusk/FileManager/Feature/BundleFileList.h"
#include "External/Brusk/FileManager/Feature/BundleMeta.h"
#include "External/Brusk/FileSystem/File.h"
#include "External/Brusk/Zip/Archive.h"
#include "fuzz/MetaInput.h"

using namespace Brusk::FileManager::Feature;

namespace BundleMetaFuzz
{
using FuzzMetaInput::Check;

bool SameEntries(const std::vector<SDep>& a, const std::vector<SDep>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].m_file != b[i].m_file || a[i].m_deps != b[i].m_deps)
            return false;
    return true;
}
}  // namespace BundleMetaFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace BundleMetaFuzz;
    const wxString input = FuzzMetaInput::WriteInput(data, size);
    if (input.empty())
        return 0;
    CMetaIn in(input);
    if (!in.Load())
        return 0;
    for (const SDep& entry : in.GetDeps())
    {
        Check(Brusk::Zip::IsSafeEntryName(entry.m_file));
        for (const wxString& dep : entry.m_deps)
            Check(Brusk::Zip::IsSafeEntryName(dep));
    }

    const wxString output = FuzzMetaInput::Folder() + "/out.xml";
    CMetaOut out(output);
    out.SetBundleVersion(in.GetBundleVersion());
    out.SetProductId(in.GetProductId());
    out.SetProductVersion(in.GetProductVersion());
    out.SetContentVersion(in.GetContentVersion());
    out.SetSrc(in.GetSrc());
    for (const SDep& entry : in.GetDeps())
        out.AddDep(entry.m_file, entry.m_deps);
    Check(out.Save());
    CMetaIn back(output);
    Check(back.Load());
    Check(back.GetProductId() == in.GetProductId() && back.GetSrc() == in.GetSrc() &&
          back.GetProductVersion() == in.GetProductVersion() && SameEntries(back.GetDeps(), in.GetDeps()));

    // Shared dependencies are listed once per path that reaches them, which
    // grows fast with the number of files; small trees are walked.
    const CFileTree tree(in.GetDeps(), Brusk::FileSystem::CFolder("/bundle"));
    if (tree.ConstEnd() - tree.ConstBegin() > 12)
        return 0;
    std::vector<CFile*> walked;
    for (auto order : {CFileTree::kTraverseFullTreeDepthFirst, CFileTree::kTraverseBaseFiles,
                       CFileTree::kTraverseDepsOnlyLeavesFirst, CFileTree::kTraverseAll})
        tree.Traverse(order, walked);
    return 0;
}
