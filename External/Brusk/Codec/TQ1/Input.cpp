/*
 * Prepares source samples for the encoder and serves them in contiguous runs. The bridge half
 * loads the source as floats, optionally filters it, and stores it as integers together with the
 * peaks from before and after the filter. The input half reads those integers through a buffer,
 * follows the loop past its end and shifts values down to the target bit depth. Its read position
 * and shift change even in const methods.
 */
#include "External/Brusk/Codec/TQ1/Input.h"

#include <algorithm>
#include <cstring>

namespace Brusk::Codec
{
// Each input copies the requested depth when constructed, but rereads the normalisation mode
// whenever it recalculates its shift.
std::atomic<int32_t> CSmpInput::g_reqTgtBitDepth{24};
std::atomic<int32_t> CSmpInput::g_normEncode{2};

namespace InputDetail
{
// Largest positive value of a signed width: 16 bits give 32767. The 64-bit shift keeps 32 bits
// from overflowing, and a width outside 1 to 32 gives 0, which turns every scaled sample into
// silence.
double FullScale(int bits) { return bits >= 1 && bits <= 32 ? double((int64_t(1) << (bits - 1)) - 1) : 0.0; }

// Returns the value of largest magnitude with its sign, so {0.5, -0.75} gives -0.75. A tie gives
// the positive one, and empty input gives 0.
float Extreme(const float* data, unsigned n)
{
    float hi = 0;
    float lo = 0;
    for (unsigned i = 0; i < n; ++i)
    {
        hi = std::max(hi, data[i]);
        lo = std::min(lo, data[i]);
    }
    return -lo > hi ? lo : hi;
}

void Emphasize(float* data, unsigned frames, unsigned channels, double mu, double* history)
{
    // The gain keeps a constant signal at its level, but alternating +1 and -1 grows to about 5.4
    // with mu 0.6857. mu must not be 1.
    const double gain = 1.0 / (1.0 - mu);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
        {
            float& v = data[size_t(f) * channels + c];
            const double x = v;
            v = float((x - mu * history[c]) * gain);
            // The history holds the unfiltered input, saved in x before v was overwritten in
            // place.
            history[c] = x;
        }
}
}  // namespace InputDetail

double GetEmphasisCoefficient(Pellix::TavloSmp::EEmphasisMode mode)
{
    switch (unsigned(mode))
    {
    case 1: return 0.6857;
    case 2: return 0.5725;
    default: return 0.0;
    }
}

// ---- bridge

CSmpStreamBridge::~CSmpStreamBridge() = default;

void CSmpStreamBridge::CreateBuffer()
{
    m_props = Bridge_GetProps();
    // The loop end counts the values of all channels, hence the division for frames below. The
    // buffer starts zeroed, so whatever the read does not fill stays silent.
    m_bufferSize = unsigned(std::max(0, m_props.loopEnd));
    m_buffer.reset(new float[m_bufferSize]());
    if (m_props.channelCnt > 0)
        Bridge_Read(m_buffer.get(), int(m_bufferSize / unsigned(m_props.channelCnt)));
}

float CSmpStreamBridge::GetBufferPeak() const { return m_buffer ? InputDetail::Extreme(m_buffer.get(), m_bufferSize) : 0.0f; }

int CSmpStreamBridge::GetPeakInfo() const { return int(double(GetBufferPeak()) * InputDetail::FullScale(m_props.srcBitDepth)); }

void CSmpStreamBridge::ApplyPreEmphasis(Pellix::TavloSmp::EEmphasisMode mode)
{
    const double mu = GetEmphasisCoefficient(mode);
    if (mu == 0.0 || !m_buffer || m_props.channelCnt <= 0)
        return;
    const unsigned channels = unsigned(m_props.channelCnt);
    std::unique_ptr<double[]> history(new double[channels]());
    InputDetail::Emphasize(m_buffer.get(), m_bufferSize / channels, channels, mu, history.get());
}

void CSmpStreamBridge::SetStreamDataAsInt()
{
    const double scale = InputDetail::FullScale(m_props.srcBitDepth);
    for (unsigned i = 0; i < m_bufferSize; ++i)
        (*this)[i] = int32_t(double(m_buffer[i]) * scale);
}

void CSmpStreamBridge::SetStreamAttributes(int peakRef, int peakTrue)
{
    m_props.srcPeakRef = peakRef;
    m_props.srcPeakTrue = peakTrue;
    SetAttributes(m_props);
}

void CSmpStreamBridge::DestroyBuffer()
{
    m_buffer.reset();
    m_bufferSize = 0;
}

// The order matters: the reference peak must be taken before the filter changes the buffer, the
// true peak after it, and the integers must be stored before the floats are freed.
void CSmpStreamBridge::Populate()
{
    CreateBuffer();
    const int peakRef = GetPeakInfo();
    ApplyPreEmphasis(m_mode);
    const int peakTrue = GetPeakInfo();
    SetStreamDataAsInt();
    SetStreamAttributes(peakRef, peakTrue);
    DestroyBuffer();
}

SSmpAttributes CSmpStreamBridgeDecode::Bridge_GetProps() const
{
    static const SSmpAttributes s_none{};
    return s_none;
}

// ---- pre-emphasis

CPreEmphasis::CPreEmphasis(float* data, unsigned frames, unsigned channels, double mu)
    : m_data(data), m_frames(frames), m_channels(channels), m_mu(mu), m_gain(1.0 / (1.0 - mu)), m_history(new double[channels]())
{
}

// The history stays in the object, so a further call continues from the last input values instead
// of from silence.
void CPreEmphasis::Flt() { InputDetail::Emphasize(m_data, m_frames, m_channels, m_mu, m_history.get()); }

// ---- encoder input

CSmpInput::CSmpInput(const CSmpStreamBridge& bridge, int capacity)
    : m_bridge(bridge), m_tgtBitDepth(g_reqTgtBitDepth.load()), m_buffer(new int32_t[size_t(std::max(capacity, 1))]),
      m_capacity(std::max(capacity, 1))
{
    CalculateNormFactors();
}

// Bits needed including the sign. Inverting negatives makes -32768 and 32767 both need 16, while 0
// and -1 need 1.
int CSmpInput::BitsOf(int32_t v)
{
    uint32_t magnitude = v < 0 ? ~uint32_t(v) : uint32_t(v);
    int bits = 1;
    while (magnitude)
    {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

void CSmpInput::CalculateNormFactors() const
{
    switch (g_normEncode.load())
    {
    case 2:
    {
        // Measures the bits the peak really uses: a 24-bit source peaking at 500000 needs 20, so a
        // target of 16 shifts by -4, where mode 0 would shift by -8.
        const int32_t peak = m_bridge.GetSrcPeak_True();
        const int b = BitsOf(peak);
        m_shift = (peak == 0 || peak == -1 || m_tgtBitDepth >= b) ? 0 : m_tgtBitDepth - b;
        break;
    }
    case 0:
        m_shift = m_tgtBitDepth < m_bridge.GetSrcBitDepth() ? m_tgtBitDepth - m_bridge.GetSrcBitDepth() : 0;
        break;
    default:
        m_shift = 0;
        break;
    }
}

void CSmpInput::SetTgtBitDepth(int depth) const
{
    // A depth not below the source's leaves the current target in place. After a change, samples
    // already buffered keep the old shift until a Seek or refill.
    if (depth >= m_bridge.GetSrcBitDepth())
        return;
    m_tgtBitDepth = depth;
    CalculateNormFactors();
}

int CSmpInput::GetPeak_Ref() const
{
    // Uses the requested depth, not this input's current one, so lowering the target leaves this
    // peak unchanged. A 16-bit peak of 32767 with 24 requested becomes 8388352.
    const int s = g_reqTgtBitDepth.load() - m_bridge.GetSrcBitDepth();
    const int32_t peak = m_bridge.GetSrcPeak_Ref();
    if (s >= 0)
        return int32_t(uint32_t(peak) << std::min(s, 31));
    return peak >> std::min(-s, 31);
}

int CSmpInput::UnwindLoop(int pos) const
{
    const int begin = m_bridge.GetLoopBegin();
    const int end = m_bridge.GetLoopEnd();
    if (pos <= begin || end <= begin)
        return pos;
    // With a loop from 100 to 300, position 300 maps to 100 and 750 to 150.
    return begin + (pos - begin) % (end - begin);
}

int CSmpInput::Tell() const { return UnwindLoop(m_bufferPos + m_consumed); }

void CSmpInput::Seek(int pos) const
{
    m_bridge.Seek(unsigned(std::max(pos, 0)));
    // A negative position is kept here although the bridge is sent to 0; Get answers it with
    // silence.
    m_bufferPos = pos;
    m_fill = 0;
    m_consumed = 0;
}

const int32_t* CSmpInput::Get(int n) const
{
    // A request above the capacity is cut to it, so callers must not expect more samples than
    // that.
    n = std::clamp(n, 0, m_capacity);
    if (m_consumed + n < m_fill)
    {
        const int32_t* out = m_buffer.get() + m_consumed;
        m_consumed += n;
        return out;
    }
    // Refilling restarts at the first unconsumed sample, so leftovers are read again and the run
    // stays contiguous. This overwrites the buffer that earlier returned pointers refer to.
    m_bufferPos = UnwindLoop(m_bufferPos + m_consumed);
    m_fill = 0;
    m_consumed = 0;
    int read = m_bufferPos;
    const bool looped = m_bridge.GetLoopEnd() > m_bridge.GetLoopBegin();
    const int end = m_bridge.GetEnd();
    while (m_fill < n)
    {
        // A looped source is read up to its loop end only, so that the
        // unwinding decides what follows.
        int want = m_capacity - m_fill;
        if (looped && read < end)
            want = std::min(want, end - read);
        int k = read >= 0 ? int(m_bridge.ReadAt(m_buffer.get() + m_fill, unsigned(want), unsigned(read))) : 0;
        if (k == 0)
        {
            // Nothing more to read: the rest is silence, never a wait for
            // values that do not come.
            std::fill(m_buffer.get() + m_fill, m_buffer.get() + n, 0);
            m_fill = n;
            break;
        }
        // Only the newly read samples are shifted, since earlier passes of this loop have already
        // scaled theirs.
        int32_t* p = m_buffer.get() + m_fill;
        if (m_shift > 0)
            for (int i = 0; i < k; ++i)
                p[i] = int32_t(uint32_t(p[i]) << m_shift);
        else if (m_shift < 0)
            for (int i = 0; i < k; ++i)
                p[i] >>= -m_shift;
        m_fill += k;
        // Wrapping here lets one request span several repetitions of a short loop.
        read = UnwindLoop(read + k);
    }
    m_consumed = n;
    return m_buffer.get();
}
}  // namespace Brusk::Codec
