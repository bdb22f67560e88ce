#pragma once

// What the threaded decode and encode drivers hand each other and their
// callers: one stroke with its samples, the shared result numbering and the
// listener interfaces.

#include "External/Brusk/Codec/Attributes.h"
#include "External/Brusk/Codec/TQ1/Input.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

namespace Brusk::Codec::Util
{
// One numbering for both drivers; each has its own table of texts.
enum EResult : int32_t
{
    kResult_Success = 0,
    kResult_Failed = 1,
    kResult_OpenFailed = 2,
    kResult_UnknownFormat = 3,
    kResult_ExpandFailed = 4,
    kResult_BandwidthTooLow = 5,
    kResult_MultipleSamples = 6,
    kResult_Cancelled = 7,
    kResult_UpToDate = 8,
    kResult_InvalidLoop = 9,
    kResult_UnsupportedTag = 10,
    kResult_UnsupportedVersion = 11,
    kResult_HdrFailed = 12,
    kResult_MapFailed = 13,
    kResult_StrokeFailed = 14,
    kResult_ParamSetFailed = 15,
    kResult_Unknown = 16,
};

// Where the samples of a stroke come from when they are read only as they
// are needed: a large file then never has all its strokes in memory at once.
class IStrokeSource
{
public:
    virtual ~IStrokeSource() = default;
    // Fills the stroke's attributes and samples; called on the thread that
    // will use them, on several threads at once for different strokes.
    virtual EResult Load(SStrokeAttributes* attributes, CSmpStreamBridge* samples) = 0;
};

// One stroke between drivers. With the ownership flag set, deleting the
// record deletes the stroke attributes and the sample stream too. A record
// with a source holds its samples only between Load and Unload; its
// attributes and the stream's attributes (peak and bit depth) are known
// before.
class CStrokeIO
{
public:
    CStrokeIO(SStrokeAttributes* attributes, CSmpStreamBridge* stream, bool owned, std::unique_ptr<IStrokeSource> source = nullptr)
        : m_attributes(attributes), m_stream(stream), m_owned(owned), m_source(std::move(source))
    {
    }
    ~CStrokeIO()
    {
        if (m_owned)
        {
            delete m_attributes;
            delete m_stream;
        }
    }
    CStrokeIO(const CStrokeIO&) = delete;
    CStrokeIO& operator=(const CStrokeIO&) = delete;

    SStrokeAttributes* GetStrokeAttr() const { return m_attributes; }
    CSmpStreamBridge* GetSmpStream() const { return m_stream; }
    bool IsOwner() const { return m_owned; }

    // A stroke with a source reads its samples now; a stroke without one
    // has them already.
    EResult Load() { return m_source ? m_source->Load(m_attributes, m_stream) : kResult_Success; }
    // A stroke with a source gives its samples' memory back.
    void Unload()
    {
        if (m_source && m_stream)
            m_stream->Release();
    }

private:
    SStrokeAttributes* m_attributes;
    CSmpStreamBridge* m_stream;
    bool m_owned;
    std::unique_ptr<IStrokeSource> m_source;
};

class INotifyDecode
{
public:
    virtual ~INotifyDecode() = default;
    virtual void OnDecodeCompleted(EResult result) = 0;
};

class INotifyEncode
{
public:
    virtual ~INotifyEncode() = default;
    virtual void OnEncodeCompleted(EResult result) = 0;
};

class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual void OnProgress(unsigned percent) = 0;
    virtual void OnSetStatus(const wxString& text) = 0;
    // May be called on a stroke thread.
    virtual void OnLog(const wxString& text) = 0;
};
}  // namespace Brusk::Codec::Util
