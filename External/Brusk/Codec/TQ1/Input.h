#pragma once

// Input conditioning of the encoder: the bridge (a sample stream filled from
// a source of floating-point audio, with its peaks measured and an optional
// pre-emphasis applied), the standalone pre-emphasis filter, and the
// encoder's reader of one bridge, which plays the loop again as often as it
// is read past the end and scales the values to the target bit depth.

#include "External/Brusk/Codec/Codec.h"
#include "External/Brusk/Codec/SmpStream.h"
#include "instrument-protocol/TavloSmp/TavloSmp.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Brusk::Codec
{
constexpr ENormalizeEncode kNormalizeEncode_ReduceByBitDepth = ENormalizeEncode(0);
constexpr ENormalizeEncode kNormalizeEncode_None = ENormalizeEncode(1);
constexpr ENormalizeEncode kNormalizeEncode_TruePeak = ENormalizeEncode(2);

constexpr Pellix::TavloSmp::EEmphasisMode kEmphasisMode_None = Pellix::TavloSmp::EEmphasisMode(0);
constexpr Pellix::TavloSmp::EEmphasisMode kEmphasisMode_1 = Pellix::TavloSmp::EEmphasisMode(1);
constexpr Pellix::TavloSmp::EEmphasisMode kEmphasisMode_2 = Pellix::TavloSmp::EEmphasisMode(2);

// The filter coefficient of an emphasis mode; 0 for none.
double GetEmphasisCoefficient(Pellix::TavloSmp::EEmphasisMode mode);

class CSmpStreamBridge : public CSmpStreamMemory
{
public:
    explicit CSmpStreamBridge(Pellix::TavloSmp::EEmphasisMode mode) : m_mode(mode) {}
    ~CSmpStreamBridge() override;

    virtual void Populate();
    // The properties of the source; its loop end is the number of values.
    virtual SSmpAttributes Bridge_GetProps() const = 0;
    // Reads interleaved frames of the source as floats in -1..1.
    virtual void Bridge_Read(float* dst, int frames) const = 0;

    void CreateBuffer();
    int GetPeakInfo() const;
    void ApplyPreEmphasis(Pellix::TavloSmp::EEmphasisMode mode);
    void SetStreamDataAsInt();
    void SetStreamAttributes(int peakRef, int peakTrue);
    float GetBufferPeak() const;
    void DestroyBuffer();

    Pellix::TavloSmp::EEmphasisMode GetEmphasisMode() const { return m_mode; }
    const SSmpAttributes& GetSourceProps() const { return m_props; }

private:
    Pellix::TavloSmp::EEmphasisMode m_mode;
    SSmpAttributes m_props;
    std::unique_ptr<float[]> m_buffer;
    unsigned m_bufferSize = 0;
};

// The decoder's output stream: the decoder writes its values directly, so
// there is no source to read.
class CSmpStreamBridgeDecode : public CSmpStreamBridge
{
public:
    CSmpStreamBridgeDecode() : CSmpStreamBridge(kEmphasisMode_None) {}

    void Populate() override {}
    SSmpAttributes Bridge_GetProps() const override;
    void Bridge_Read(float*, int) const override {}
};

class CPreEmphasis
{
public:
    CPreEmphasis(float* data, unsigned frames, unsigned channels, double mu);

    // Filters the buffer in place; the history runs on between calls.
    void Flt();

private:
    float* m_data;
    unsigned m_frames;
    unsigned m_channels;
    double m_mu;
    double m_gain;
    std::unique_ptr<double[]> m_history;
};

// The encoder's reader of one bridge. Values are delivered with the encode
// shift applied; reading past the end continues at the loop begin.
class CSmpInput
{
public:
    CSmpInput(const CSmpStreamBridge& bridge, int capacity);

    // The address of the next n values (n at most the capacity), valid until
    // the next Get or Seek. Where the source has no more values and no loop
    // to continue in, silence is delivered.
    const int32_t* Get(int n) const;
    int Tell() const;
    void Seek(int pos) const;
    int UnwindLoop(int pos) const;

    int GetTgtBitDepth() const { return m_tgtBitDepth; }
    // Acts only below the source bit depth.
    void SetTgtBitDepth(int depth) const;
    int GetEncodeShift() const { return m_shift; }
    void CalculateNormFactors() const;
    int GetPeak_Ref() const;

    static void S_SetReqTgtBitDepth(int depth) { g_reqTgtBitDepth.store(depth); }
    static int S_GetReqTgtBitDepth() { return g_reqTgtBitDepth.load(); }
    static void S_SetNormalizeMode(ENormalizeEncode mode) { g_normEncode.store(int32_t(mode)); }
    static ENormalizeEncode S_GetNormalizeMode() { return ENormalizeEncode(g_normEncode.load()); }
    static int GetReqTgtFullScale() { return 1 << (g_reqTgtBitDepth.load() - 1); }

    // Width of the smallest two's-complement field that holds v (at least 1).
    static int BitsOf(int32_t v);

private:
    const CSmpStreamBridge& m_bridge;
    mutable int32_t m_tgtBitDepth;
    mutable int32_t m_shift = 0;
    std::unique_ptr<int32_t[]> m_buffer;
    int32_t m_capacity;
    mutable int32_t m_fill = 0;
    mutable int32_t m_consumed = 0;
    mutable int32_t m_bufferPos = 0;

    static std::atomic<int32_t> g_reqTgtBitDepth;
    static std::atomic<int32_t> g_normEncode;
};
}  // namespace Brusk::Codec
