// The one rule both programs apply to the estimator asked for and the scene, from the registry's leavesOut: a part it leaves out is refused or told of.
#include "tools/segtrace_render/estimator_choice.h"

#include <algorithm>

#include "render/estimator_names.h"
#include "render/bsdf.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/estimators.h"
#include "render/lights/light_kinds.h"

namespace {

// The estimators that render what the bit `leaves` stands for: "path, nee or light".
std::string estimatorsSeeing(uint32_t leaves) {
    std::string list;
    std::vector<const char*> names;
    for (const EstimatorInfo& info : ESTIMATORS) {
        if ((info.leavesOut & leaves) == 0) names.push_back(info.name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        list += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

// "a", "a and b", "a, b and c" (or with `last` "or").
std::string listed(const std::vector<const char*>& items, const char* last) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "" : i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
        out += items[i];
    }
    return out;
}

// A shadow ray passes nothing through, and finds nothing past a delta lobe.
bool hidesPointLights(const Material& m) {
    const BsdfFlags flags = bsdfFlags(m);
    return flags.transmits || flags.delta;
}

// The first surface of the scene whose material meets `test`, named as the
// lines name it ("segment 3", "curve 2 of the shapes"); empty when none does.
template <class Test>
std::string firstSurface(const std::vector<Segment>& segments, const std::vector<Arc>& arcs, Test test) {
    for (size_t i = 0; i < segments.size(); ++i) {
        if (test(segments[i].material)) return "segment " + std::to_string(i + 1);
    }
    for (size_t i = 0; i < arcs.size(); ++i) {
        if (test(arcs[i].material)) return "curve " + std::to_string(i + 1) + " of the shapes";
    }
    return {};
}

}  // namespace

bool estimatorFitsScene(Estimator estimator, const std::string& sceneName, const std::vector<Segment>& segments,
                        const std::vector<Arc>& arcs, const std::vector<PointLight>& lights, std::string& refusal,
                        std::vector<std::string>& notes) {
    notes.clear();
    refusal.clear();
    const EstimatorInfo& info = estimatorInfo(estimator);
    const std::string name = info.name;
    // Each part of the scene the estimator cannot render: what it is, and the line telling what is left out.
    auto leftOut = [&](uint32_t leaves, const std::string& part, const std::string& note) {
        if ((info.leavesOut & leaves) == 0 || !refusal.empty()) return;
        if (info.refusesWhatItLeavesOut) {
            refusal = sceneName + ": " + part + ", which the " + name + " estimator cannot render (--estimator " +
                      estimatorsSeeing(leaves) + " can)";
        } else {
            notes.push_back(sceneName + ": " + note);
        }
    };
    // The demo's one bounce is the window's diffuse one.
    const Material* nonDiffuse = nullptr;
    const std::string scattering = firstSurface(segments, arcs, [&](const Material& m) {
        if (bsdfFlags(m).lambertian) return false;
        nonDiffuse = &m;
        return true;
    });
    if (nonDiffuse != nullptr) {
        leftOut(LEAVES_OUT_NON_DIFFUSE, scattering + " is " + surfaceKindOf(*nonDiffuse).described,
                "the " + name + " estimator renders mirrors and glass as diffuse");
    }
    // The lights that are deltas in position (point and spot lights) and those that are deltas in direction
    // (beams), each told of by the first of them and the names of the kinds the scene has, by the kinds' flags.
    // A kind that is both is told of as a delta in direction: an estimator that meets no such light meets no
    // light at a point either.
    size_t firstPoint = lights.size(), firstBeam = lights.size();
    std::vector<const char*> points, beams, beamsPlural;   // the kinds present, in the registry's order
    for (int k = 0; k < LightKinds::count; ++k) {
        const LightKindInfo kind = LightKinds::info(k);
        size_t first = lights.size();
        for (size_t i = 0; i < lights.size() && first == lights.size(); ++i) {
            if (static_cast<int>(lights[i].kind) == k) first = i;
        }
        if (first == lights.size()) continue;
        if (kind.flags.deltaDirection) {
            firstBeam = std::min(firstBeam, first);
            beams.push_back(kind.words.name);
            beamsPlural.push_back(kind.words.plural);
        } else if (kind.flags.deltaPosition) {
            firstPoint = std::min(firstPoint, first);
            points.push_back(kind.words.name);
        }
    }
    if (firstPoint < lights.size()) {
        // "point lights", "spot lights" or "point and spot lights", by what the scene has.
        const std::string kinds = listed(points, "and") + " lights";
        const std::string first = "light " + std::to_string(firstPoint + 1) + " is " +
                                  lightKind(lights[firstPoint].kind).words.described;
        leftOut(LEAVES_OUT_POINT_LIGHTS, first,
                "the " + name + " estimator meets no " + listed(points, "or") + " light: the scene's " + kinds +
                    " add nothing");
        const std::string hiding = firstSurface(segments, arcs, hidesPointLights);
        if (!hiding.empty()) {
            leftOut(LEAVES_OUT_POINT_LIGHTS_THROUGH_DELTA, hiding + " passes " + points.front() + " light",
                    "the " + name + " estimator reaches " + kinds + " by shadow rays only: their light through "
                    "glass, or by way of smooth mirrors and glass, adds nothing (" + hiding + " is the first)");
        }
    }
    if (firstBeam < lights.size()) {
        leftOut(LEAVES_OUT_BEAMS, "light " + std::to_string(firstBeam + 1) + " is " +
                                      lightKind(lights[firstBeam].kind).words.described,
                "the " + name + " estimator meets no " + listed(beams, "or") + " (a delta in direction): the scene's " +
                    listed(beamsPlural, "and") + " add nothing (--estimator " + estimatorsSeeing(LEAVES_OUT_BEAMS) +
                    " renders them)");
    }
    return refusal.empty();
}

uint32_t scenePartsLeftOut(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                           const std::vector<PointLight>& lights) {
    const auto anySurface = [&](auto test) {
        return std::any_of(segments.begin(), segments.end(), [&](const Segment& s) { return test(s.material); }) ||
               std::any_of(arcs.begin(), arcs.end(), [&](const Arc& a) { return test(a.material); });
    };
    uint32_t parts = LEAVES_OUT_NOTHING;
    if (anySurface([](const Material& m) { return !bsdfFlags(m).lambertian; })) parts |= LEAVES_OUT_NON_DIFFUSE;
    for (const PointLight& light : lights) {
        const LightKindInfo kind = lightKind(light.kind);
        if (kind.flags.deltaDirection) {
            parts |= LEAVES_OUT_BEAMS;
        } else if (kind.flags.deltaPosition) {
            parts |= LEAVES_OUT_POINT_LIGHTS;
        }
    }
    if ((parts & LEAVES_OUT_POINT_LIGHTS) && anySurface(hidesPointLights)) parts |= LEAVES_OUT_POINT_LIGHTS_THROUGH_DELTA;
    return parts;
}

bool estimatorRendersParts(Estimator estimator, uint32_t parts) {
    const EstimatorInfo& info = estimatorInfo(estimator);
    return !info.refusesWhatItLeavesOut || (info.leavesOut & parts) == 0;
}

// An estimator fits when it refuses nothing of the scene; the default is the first that fits and leaves nothing
// out (demo first, when it fits).
std::vector<Estimator> estimatorsForScene(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                                          const std::vector<PointLight>& lights) {
    std::vector<Estimator> fit;
    std::string refusal;
    std::vector<std::string> notes;
    for (const Estimator estimator : everyEstimator()) {
        if (estimatorFitsScene(estimator, "", segments, arcs, lights, refusal, notes)) fit.push_back(estimator);
    }
    return fit;
}

Estimator defaultEstimatorFor(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                              const std::vector<PointLight>& lights) {
    std::string refusal;
    std::vector<std::string> notes;
    for (const Estimator estimator : estimatorsForScene(segments, arcs, lights)) {
        if (estimatorFitsScene(estimator, "", segments, arcs, lights, refusal, notes) && notes.empty()) return estimator;
    }
    return Estimator::Path;
}
