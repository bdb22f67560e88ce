#pragma once

// The section converters from a Vorta 3 program to a Vorta 4 program. The
// Vorta 3 program has two slots, each with an organ, piano and synth section
// and one effects buffer; the Vorta 4 program has layers per section and one
// effects buffer per layer.

#include "program-converter/converter/ConverterBase.h"
#include "program-converter/layouts/vorta3_archive.h"
#include "program-converter/layouts/vorta4_archive.h"

#include <span>
#include <string>

namespace vorta4
{
// Held on the driver's stack and destroyed by exact type: no virtual destructor.
class CVorta4BaseConverter : public CConverterBaseStrict<EBuffer, EParam, vorta3::EBuffer, vorta3::EParam>
{
public:
    using CConverterBaseStrict::CConverterBaseStrict;

    // Throws the int 1 when the conversion cannot go on.
    virtual void copy() = 0;

    // The Vorta 4 keyboard zone of a Vorta 3 zone, which for the middle zones
    // depends on the source's split points; throws the int 1 outside 0 to 10.
    int MapKbdZone(int zone);

protected:
    // A loss the conversion can live with: the message, and the result raised to 1.
    void remark(std::string message);
    // A section's level with its three amounts, of slot A then slot B (report
    // layers section + " A" and " B"), into the common buffer.
    void copyLevels(EBuffer common, EParam levelA, EParam levelB, vorta3::EBuffer slotA, vorta3::EBuffer slotB,
                    vorta3::EParam level, const std::string& section);
    // Writes the hash of the newest version of the piano or sample that the
    // current source buffer's hash names; an unknown one keeps its hash and
    // is remarked.
    void identifySound(EParam dest, vorta3::EParam src, bool piano);
    // Whether the slot (bit 0 for A, 1 for B) is in use and the section's
    // enable in that slot is 1.
    bool sectionActive(int slotBit, vorta3::EBuffer section, vorta3::EParam enable);
};

class CVorta4MultiConverter : public CVorta4BaseConverter
{
public:
    using CVorta4BaseConverter::CVorta4BaseConverter;
    void copy() override;

private:
    void copySplit();
    void copyLeslie();
    void copyPitchStick();
    void copyEnableFocus();
};

class CVorta4OrganConverter : public CVorta4BaseConverter
{
public:
    using CVorta4BaseConverter::CVorta4BaseConverter;
    void copy() override;

private:
    void copyLayer(EBuffer dest, vorta3::EBuffer src, std::string layerName);
    void copyPreset(EBuffer drawbars, EBuffer vibPerc, vorta3::EBuffer section, vorta3::EBuffer presetI,
                    std::string layerName);
};

class CVorta4PianoConverter : public CVorta4BaseConverter
{
public:
    using CVorta4BaseConverter::CVorta4BaseConverter;
    void copy() override;

private:
    void copyLayer(EBuffer dest, vorta3::EBuffer src, std::string layerName);
};

// Synth layers A and B with their oscillators; layer C keeps its defaults.
class CVorta4SynthConverter : public CVorta4BaseConverter
{
public:
    using CVorta4BaseConverter::CVorta4BaseConverter;
    void copy() override;

private:
    void copySynthOrExternal(EBuffer layer, vorta3::EBuffer synthCommon, vorta3::EBuffer extern_,
                             std::string layerName);
    void copyLayer(EBuffer layer, EBuffer sound, vorta3::EBuffer synth, std::string layerName);
    void copyOscConfig(EBuffer sound, vorta3::EBuffer synth, std::string layerName);
    void copyKeyboardHold();
    void copyFilterLfo();

    void mapAnalogWave(EBuffer layer, EBuffer sound, vorta3::EBuffer synthCommon, vorta3::EBuffer synth,
                       std::string layerName);
    void mapAnalogClassic(EBuffer layer, EBuffer sound, vorta3::EBuffer synth);
    void mapWaveTable(EBuffer layer, EBuffer sound, vorta3::EBuffer synth);
    void createFormant(EBuffer layer, EBuffer sound);
    void mapSuperWave(EBuffer layer, EBuffer sound, vorta3::EBuffer synth);
    void mapSample(EBuffer layer, EBuffer sound, vorta3::EBuffer synthCommon, vorta3::EBuffer synth);
    // Bank, category, wave and, unless -1, control into the current
    // destination buffer, then the layer's mode 1.
    void writeOscillator(EBuffer layer, int bank, int category, int wave, int control = -1);
};

// The extern settings of layers A and B, which the Vorta 4 keeps in its
// synth layers.
class CVorta4ExternConverter : public CVorta4BaseConverter
{
public:
    using CVorta4BaseConverter::CVorta4BaseConverter;
    void copy() override;

private:
    void copyLayer(EBuffer layer, vorta3::EBuffer synthCommon, vorta3::EBuffer extern_, std::string layerName);
};

// One transfer of an effect unit's parameters: count consecutive parameters,
// copied unchanged when map is null.
struct SEffectMove
{
    EParam dest;
    vorta3::EParam src;
    int count;
    int (*map)(int);
};

// Routes each slot's effect units to the effects buffer of the section they
// acted on, merging both slots' organ units into the one organ buffer.
class CVorta4EffectsConverter : public CVorta4BaseConverter
{
public:
    using CVorta4BaseConverter::CVorta4BaseConverter;
    void copy() override;

    struct SRoutedUnit
    {
        const char* name;
        vorta3::EParam routing;
        std::span<const SEffectMove> moves;  // the enable first
    };
    struct SUnroutedUnit
    {
        const char* name;
        std::span<const SEffectMove> moves;  // the enable first
    };

private:
    enum ERoute
    {
        Section,
        Organ,
        Nowhere,
    };

    void copyRouted(const SRoutedUnit& unit);
    ERoute setEffectBuffers(const SRoutedUnit& unit, vorta3::EBuffer slot);
    void copyUnrouted(const SUnroutedUnit& unit);
    void copyLeslieSrc();
    // Into the current buffers; into the organ's buffer the enable is left as
    // the routing step wrote it.
    void transfer(std::span<const SEffectMove> moves);
};
}  // namespace vorta4
