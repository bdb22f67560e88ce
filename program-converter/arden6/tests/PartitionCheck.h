#pragma once

// Whether a model's partition takes a converted program file, by its type and
// its version, as the download check reads them.

#include "External/Brusk/FileStream/TavloFileInput.h"
#include "External/Brusk/Product/ProductBase.h"

#include <gtest/gtest.h>

#include <string>

namespace PartitionCheck
{
inline void expectTaken(const Brusk::Product::SPartition& partition, const std::string& path, const wxString& type,
                        unsigned version)
{
    using namespace Brusk::FileStream;
    CMetaData meta;
    CTavloFileInputStreamBase* stream = nullptr;
    EXPECT_EQ(CTavloFileInput(wxString(path)).CreateStream(&stream, meta, IConvert::GetDefault(), kVerify_Check),
              kResult_Success);
    delete stream;
    EXPECT_EQ(meta.GetFileType().GetString(), type);
    EXPECT_EQ(meta.GetVersion(), version);
    EXPECT_EQ(partition.GetFileTypeSupported(meta.GetFileType()), 0);
    EXPECT_EQ(partition.GetFileTypeSupported(meta.GetFileType(), meta.GetVersion()), 0);
}
}  // namespace PartitionCheck
