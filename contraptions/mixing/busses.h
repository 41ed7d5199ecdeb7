// The busses: several inputs summed at full level into one mono outlet or
// one stereo pair, with no properties and no editor.
#pragma once

#include "engine/model/contraption_maker.h"
#include "signal/signal_processor.h"

// N inlets summed into outlet 0; nothing connected gives silence.
class PLMonoBuss final : public MGSignalProcessor {
public:
    explicit PLMonoBuss(int inletTotal) : MGSignalProcessor(inletTotal, 1), inletCount(inletTotal) {}
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

private:
    int inletCount;  // N, the inlets it was built with
};

// N stereo pairs (inlet 2k left, 2k + 1 right) summed into outlets 0 (left)
// and 1 (right). A pair with one side connected feeds that side to both
// outlets at full level.
class PLStereoBuss final : public MGSignalProcessor {
public:
    explicit PLStereoBuss(int inletTotal) : MGSignalProcessor(inletTotal, 2), inletCount(inletTotal) {}
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

private:
    int inletCount;  // 2N, the inlets it was built with
};

// The maker of the mono buss of N inputs ("M<N>Buss", Busses, help 1018).
template <int N>
class PLMonoBussMaker final : public PLContraptionMaker {
public:
    explicit PLMonoBussMaker(const char* name) : PLContraptionMaker(name, "Busses", 1018, false) {}
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override
    {
        return std::make_unique<PLContraption>(this, requestedName, std::make_unique<PLMonoBuss>(N));
    }
};

// The maker of the stereo buss of N pairs ("S<N>Buss", Busses, help 1019).
template <int N>
class PLStereoBussMaker final : public PLContraptionMaker {
public:
    explicit PLStereoBussMaker(const char* name) : PLContraptionMaker(name, "Busses", 1019, false) {}
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override
    {
        return std::make_unique<PLContraption>(this, requestedName, std::make_unique<PLStereoBuss>(2 * N));
    }
};

using TMonoBuss_2_Maker = PLMonoBussMaker<2>;
using TMonoBuss_3_Maker = PLMonoBussMaker<3>;
using TMonoBuss_4_Maker = PLMonoBussMaker<4>;
using TMonoBuss_6_Maker = PLMonoBussMaker<6>;
using TMonoBuss_8_Maker = PLMonoBussMaker<8>;
using TMonoBuss_12_Maker = PLMonoBussMaker<12>;
using TStereoBuss_2_Maker = PLStereoBussMaker<2>;
using TStereoBuss_3_Maker = PLStereoBussMaker<3>;
using TStereoBuss_4_Maker = PLStereoBussMaker<4>;
using TStereoBuss_6_Maker = PLStereoBussMaker<6>;
using TStereoBuss_8_Maker = PLStereoBussMaker<8>;
using TStereoBuss_12_Maker = PLStereoBussMaker<12>;
