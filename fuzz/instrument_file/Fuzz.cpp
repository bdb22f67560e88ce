// Opens arbitrary bytes as an instrument file through the file factory, with
// and without checksum checks, then reads the stream the factory chose to its
// end, asks for the lazy CRC, runs the sound-pack probes on it and closes and
// re-opens it. The header read alone must give the unchecked stream's result
// and record.
#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/TavloFileInput.h"

#include <wx/init.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace Brusk::FileStream;

namespace InstrumentFileFuzz
{
// One scratch file per process, removed when it ends.
class CScratchFile
{
public:
    CScratchFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/instrument-file-fuzz-XXXXXX";
        const int fd = ::mkstemp(templ.data());
        if (fd >= 0)
        {
            ::close(fd);
            m_path = templ;
        }
    }
    ~CScratchFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    bool Write(const uint8_t* data, size_t size) const
    {
        FILE* f = std::fopen(m_path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }
    std::string const& Path() const { return m_path; }

private:
    std::string m_path;
};

void Exercise(wxString const& path, EVerify verify)
{
    CMetaData meta;
    CTavloFileInputStreamBase* raw = nullptr;
    CTavloFileInput(path).CreateStream(&raw, meta, IConvert::GetDefault(), verify);
    std::unique_ptr<CTavloFileInputStreamBase> stream(raw);
    if (!stream)
        return;

    uint8_t buffer[4096];
    long long total = 0;
    while (stream->Read(buffer, sizeof(buffer)).LastRead() > 0)
        total += (long long)stream->LastRead();
    if (total > stream->GetSize())
        std::abort();  // a stream never delivers more than it holds

    (void)meta.GetCRC();
    int mainType = 0;
    unsigned version = 0;
    CTSPFileInputStream::S_GetMainType(*stream, &mainType);
    CTSPFileInputStream::S_GetVersion(*stream, &version);
    stream->SetPos(stream->GetSize() / 2);
    stream->Close();
    (void)meta.GetCRC();
    stream->Open();
    stream->Read(buffer, sizeof(buffer));
}
void CompareHeaderRead(wxString const& path)
{
    CMetaData streamed;
    CTavloFileInputStreamBase* raw = nullptr;
    const EResult opened = CTavloFileInput(path).CreateStream(&raw, streamed, IConvert::GetDefault(), kVerify_Skip);
    std::unique_ptr<CTavloFileInputStreamBase> stream(raw);
    CMetaData read;
    if (CTavloFileInput(path).ReadMetaData(read, IConvert::GetDefault()) != opened ||
        read.GetName() != streamed.GetName() || read.GetSize() != streamed.GetSize() ||
        read.GetBank() != streamed.GetBank() || read.GetEntry() != streamed.GetEntry() ||
        read.GetCategory() != streamed.GetCategory() || read.GetVersion() != streamed.GetVersion() ||
        read.GetFileType().GetString() != streamed.GetFileType().GetString())
        std::abort();
}
}  // namespace InstrumentFileFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static wxInitializer s_wx;
    static InstrumentFileFuzz::CScratchFile s_file;
    if (s_file.Path().empty() || !s_file.Write(data, size))
        return 0;
    const wxString path(s_file.Path());
    InstrumentFileFuzz::Exercise(path, kVerify_Check);
    InstrumentFileFuzz::Exercise(path, kVerify_Skip);
    InstrumentFileFuzz::CompareHeaderRead(path);
    return 0;
}
