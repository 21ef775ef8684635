// Tests that path, nee and light keep light where the walls keep it: rays leaving a corner's very endpoint, closed loops of arcs and their joints, and a dense glass slab's trapped light, at scales from 10⁻³ to 10³.
//
// The slab's checks are statistical: the mean of REPLICAS independent
// replicas, each of stratified first directions, against the exact value,
// within the bound of tests/support/statistics.h for this file's 18 checks
// (the standard error estimated from the replicas' spread, so Student's t
// with REPLICAS − 1 degrees of freedom) plus the stated bias bound.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "render/engine.h"   // Estimator
#include "render/light_sampler.h"
#include "render/light_tracer.h"
#include "render/path_estimator.h"
#include "render/pixel_sampler.h"
#include "render/ray_spawn.h"
#include "image/view.h"
#include "scene/scene.h"
#include "statistics.h"

namespace {

const double PI = 3.141592653589793;

Segment wall(double x0, double y0, double x1, double y1, Color color, bool emissive = false,
             Material material = Material{}) {
    Segment s;
    s.x0 = static_cast<float>(x0), s.y0 = static_cast<float>(y0);
    s.x1 = static_cast<float>(x1), s.y1 = static_cast<float>(y1);
    s.color = color;
    s.emissive = emissive;
    s.material = material;
    return s;
}

// Uniform numbers from a script, then from a stream of their own.
class ScriptedUniforms {
public:
    ScriptedUniforms(std::vector<float> script, uint32_t stream) : script_(std::move(script)), rest_(0xC0FFEE, stream, 0) {}
    float uniform() { return next_ < script_.size() ? script_[next_++] : rest_.uniform(); }

private:
    std::vector<float> script_;
    size_t next_ = 0;
    PixelUniforms rest_;
};

// The uniform numbers a diffuse bounce is swept over: evenly, and ever closer
// to both ends, where the directions graze the segment left.
std::vector<float> sweep() {
    std::vector<float> u;
    for (int k = 0; k < 500; ++k) u.push_back((k + 0.5f) / 500.0f);
    for (float e = 0.1f; e > 0x1p-24f; e *= 0.25f) {
        u.push_back(e);
        u.push_back(1.0f - e);
    }
    u.push_back(0.0f);
    u.push_back(0x1p-24f);
    u.push_back(1.0f - 0x1p-24f);
    return u;
}

// ---- corners ----

// A closed triangle with its apex at the origin and the angle `degrees` there,
// opening towards −x, its two long sides `scale` long.  One side ends at the
// apex and one starts there.  A ray meeting the apex reports one of them,
// the later in the scene where their distances tie: both orders are run
// (`apexFirst` puts the side starting there first).
struct Corner {
    double degrees;
    double scale;
    bool apexFirst;
};

void PrintTo(const Corner& c, std::ostream* out) {
    *out << c.degrees << "° at scale " << c.scale << (c.apexFirst ? ", the side from the apex first" : "");
}

struct CornerScene {
    Scene scene;
    double ax, ay, cx, cy;   // the triangle's other corners: A below the axis, C above
};

// The triangle's sides: apex → A (emissive when `lightFromApex`), C → apex, A → C.
void addTriangle(CornerScene& out, const Corner& c, bool lightFromApex) {
    const double half = c.degrees * PI / 360.0;
    out.ax = -c.scale * std::cos(half), out.ay = -c.scale * std::sin(half);
    out.cx = out.ax, out.cy = -out.ay;
    const Color grey{0.5f, 0.5f, 0.5f};
    const Segment fromApex = wall(0.0, 0.0, out.ax, out.ay, lightFromApex ? Color{1, 1, 1} : grey, lightFromApex);
    const Segment toApex = wall(out.cx, out.cy, 0.0, 0.0, grey);
    if (c.apexFirst) {
        out.scene.addSegment(fromApex);
        out.scene.addSegment(toApex);
    } else {
        out.scene.addSegment(toApex);
        out.scene.addSegment(fromApex);
    }
    out.scene.addSegment(wall(out.ax, out.ay, out.cx, out.cy, grey));
}

class CornerRays : public testing::TestWithParam<Corner> {};

// A path from inside the triangle (grey, emitting nothing) that meets the
// apex itself (its first ray runs along +x, exactly at the apex) and leaves it
// in any direction the diffuse bounce can draw there sees nothing: the only
// light is a closed emissive box around the closed triangle.  path and nee,
// every swept bounce, exactly 0.
TEST_P(CornerRays, PathsLeavingTheApexStayInside) {
    const Corner& c = GetParam();
    CornerScene cs;
    addTriangle(cs, c, false);
    const double box = 2.0 * c.scale;
    const Color white{1, 1, 1};
    cs.scene.addSegment(wall(-box, -box, box, -box, white, true));
    cs.scene.addSegment(wall(box, -box, box, box, white, true));
    cs.scene.addSegment(wall(box, box, -box, box, white, true));
    cs.scene.addSegment(wall(-box, box, -box, -box, white, true));
    cs.scene.prepare();
    LightSampler lights;
    lights.build(cs.scene);
    PathSettings settings;
    // The pixel's point, halfway from the apex to side A → C, on the axis.
    const float x = static_cast<float>(0.5 * cs.ax) + 0.5f, y = 0.5f;
    int lit[2] = {0, 0};
    uint32_t stream = 0;
    for (const float u : sweep()) {
        // path: the first direction (angle 0: along +x), then the bounce at the apex.
        ScriptedUniforms forPath({0.0f, u}, stream++);
        const Color p = estimatePath(cs.scene, x, y, forPath, settings);
        lit[0] += p.r != 0.0f || p.g != 0.0f || p.b != 0.0f;
        // nee: the first direction, the light sample at the point, the one at the apex, then the bounce.
        ScriptedUniforms forNee({0.0f, 0.5f, 0.5f, 0.3f, 0.6f, u}, stream++);
        const Color n = estimateNee(cs.scene, lights, x, y, forNee, settings);
        lit[1] += n.r != 0.0f || n.g != 0.0f || n.b != 0.0f;
    }
    EXPECT_EQ(lit[0], 0) << "path";
    EXPECT_EQ(lit[1], 0) << "nee";
}

// Light leaving the apex itself (the light is the side from the apex, and
// its point u = 0) into the triangle, in every direction of the sweep, never
// leaves it: every piece of every path ends within the triangle's box (grown
// by a thousandth), where one that escaped would run out of the view.
TEST_P(CornerRays, LightLeavingTheApexStaysInside) {
    const Corner& c = GetParam();
    CornerScene cs;
    addTriangle(cs, c, true);
    cs.scene.prepare();
    LightSampler lights;
    lights.build(cs.scene);
    const float s = static_cast<float>(c.scale);
    const View view{-4 * s, -4 * s, 4 * s, 4 * s};
    const PixelGrid grid(view, 64, 64);
    LightPathSettings settings;
    // The side towards the triangle's inside: side 0's normal (−edgeY, edgeX) of apex → A points away from C.
    const float inward = 0.75f;
    const double grow = 1e-3 * c.scale;
    const double left = cs.ax - grow, right = grow, bottom = cs.ay - grow, top = cs.cy + grow;
    int escaped = 0, pieces = 0;
    uint32_t stream = 1000;
    SplatList tracks;
    tracks.reserve(static_cast<size_t>(settings.maxBounces) + 1, 1);
    for (const float u : sweep()) {
        ScriptedUniforms random({0.5f, 0.0f, inward, u}, stream++);
        tracks.clear();
        traceLightPath(cs.scene, lights, grid, random, settings, tracks);
        for (const LightTrack& t : tracks.tracks()) {
            ++pieces;
            for (const auto& [col, row] : {std::pair{t.x0, t.y0}, std::pair{t.x1, t.y1}}) {
                const double px = view.x0 + col * grid.pixelWidth(), py = view.y1 - row * grid.pixelHeight();
                escaped += px < left || px > right || py < bottom || py > top;
            }
        }
    }
    EXPECT_GT(pieces, 1000);
    EXPECT_EQ(escaped, 0);
}

const Corner CORNERS[] = {
    {1.0, 1e-3, false}, {1.0, 1.0, false}, {1.0, 1e3, false}, {1.0, 1.0, true},
    {179.0, 1e-3, false}, {179.0, 1.0, false}, {179.0, 1e3, false}, {179.0, 1.0, true},
};

INSTANTIATE_TEST_SUITE_P(Corners, CornerRays, testing::ValuesIn(CORNERS));

// ---- where a leaving ray starts ----

// The bounds render/ray_spawn.h derives, checked in double on the float
// results: from any point of a segment (u from 0 to 1, ends included), the
// start of a ray leaving to either side lies on that side of the segment's
// line (the signed distance, exact in double from the float coordinates, of
// that sign and at most 7.1εM), and along it at least τ = 2048εM from both
// ends less the start's own 7.1εM from the segment's point (and a millionth
// of τ for its rounding); segments of several lengths, directions, scales and
// distances from the origin.
TEST(RayStart, LiesOnTheSideItLeavesToAndAwayFromTheEnds) {
    struct Placed {
        double x, y, length, angle;
    };
    const Placed placements[] = {{0.0, 0.0, 0.6, 0.3},    {0.3, -0.3, 0.6, 0.0},   {1e-3, 2e-3, 1e-3, 2.0},
                                 {700.0, -300.0, 500.0, 4.0}, {-0.29, 0.31, 1e-5, 1.0}, {3e5, 1e5, 2.0, 5.5}};
    PixelUniforms random(7, 7, 7);
    int wrongSide = 0, tooFar = 0, tooNearAnEnd = 0, starts = 0;
    for (const Placed& p : placements) {
        Scene scene;
        scene.addSegment(wall(p.x, p.y, p.x + p.length * std::cos(p.angle), p.y + p.length * std::sin(p.angle),
                              Color{1, 1, 1}));
        scene.prepare();
        const PreparedSegment& s = scene.prepared[0];
        const double ex = s.edgeX, ey = s.edgeY, length = std::hypot(ex, ey);
        const double M = std::fabs(s.originX) + std::fabs(s.originY) + std::fabs(s.edgeX) + std::fabs(s.edgeY);
        const double eps = 0x1p-24, tau = 2048.0 * eps * M;
        for (int k = 0; k < 4000; ++k) {
            const float u = k == 0 ? 0.0f : k == 1 ? 1.0f : random.uniform();
            for (const int side : {0, 1}) {
                const SurfacePoint q = surfacePointAt(scene, 0, u, s.normalX[side], s.normalY[side]);
                // A direction into the side, grazing or not.
                const float graze = random.uniform();
                const float dx = s.normalX[side] * graze + static_cast<float>(ex / length),
                            dy = s.normalY[side] * graze + static_cast<float>(ey / length);
                const double ox = q.startX(dx, dy), oy = q.startY(dx, dy);
                const double along = ((ox - s.originX) * ex + (oy - s.originY) * ey) / length;
                const double across = (ex * (oy - s.originY) - ey * (ox - s.originX)) / length;
                const double facing = side == 0 ? 1.0 : -1.0;   // normal 0 is (−ey, ex) / |e|
                ++starts;
                wrongSide += !(across * facing > 0.0);
                tooFar += std::fabs(across) > 7.1 * eps * M;
                if (length >= 2.0 * tau) tooNearAnEnd += std::min(along, length - along) < tau * (1.0 - 1e-6) - 7.1 * eps * M;
            }
        }
    }
    EXPECT_EQ(starts, 6 * 4000 * 2);
    EXPECT_EQ(wrongSide, 0);
    EXPECT_EQ(tooFar, 0);
    EXPECT_EQ(tooNearAnEnd, 0);
}

// ---- a dense slab ----

// A glass slab of index 2.4 in a furnace (a closed square whose walls emit c
// and scatter with albedo c, so that L = c / (1 − c) everywhere outside the
// glass).  Inside the slab, a direction within the critical angle θc =
// asin(1 / 2.4) of either face's normal leaves it and sees n · c / (1 − c)
// (L / n is conserved); any other direction meets every face beyond θc, the
// slab's faces being at right angles, and stays trapped by total internal
// reflection, seeing nothing.  The inside's value is therefore
//   n · c / (1 − c) · 4 θc / π.
// What the bounce limit of 200 leaves out: a path in a direction that leaves
// reflects off the faces inside (F < 1 each time) and needs more than 100
// reflections in under 2.6·10⁻⁶ of those directions (the mean of F(θ)^100
// over θ < θc), and the furnace's series beyond 100 terms is below 10⁻¹²: the
// bias bound is 10⁻⁵ of the value (and 10⁻⁶ for the float sums).  Light leaking through the slab's corners
// reads high.
const Color FURNACE{0.5f, 0.25f, 0.75f};
constexpr int REPLICAS = 64;
constexpr stats::Budget SLAB_BUDGET(18);   // 6 cases × 3 channels
constexpr int PATHS_PER_REPLICA = 2048;

struct Slab {
    Estimator estimator;
    double scale;
};

void PrintTo(const Slab& s, std::ostream* out) {
    *out << (s.estimator == Estimator::Nee ? "nee" : "path") << " at scale " << s.scale;
}

class DenseSlab : public testing::TestWithParam<Slab> {};

// Stratified first directions: path i of a replica takes (i + v) / N for its
// first number, v uniform, the rest from the replica's own stream.
class StratifiedUniforms {
public:
    StratifiedUniforms(uint32_t stream) : rest_(0x51AB, stream, 0) {}
    void startPath(int i) {
        first_ = (static_cast<float>(i) + rest_.uniform()) / PATHS_PER_REPLICA;
        pending_ = true;
    }
    float uniform() {
        if (!pending_) return rest_.uniform();
        pending_ = false;
        return first_ < 1.0f ? first_ : 0.0f;
    }

private:
    PixelUniforms rest_;
    float first_ = 0.0f;
    bool pending_ = false;
};

TEST_P(DenseSlab, InsideIsTheIndexTimesTheFurnaceOverTheDirectionsThatLeave) {
    const Slab& slab = GetParam();
    const double s = slab.scale;
    const float ior = 2.4f;
    Scene scene;
    const double e = 0.4 * s;
    scene.addSegment(wall(-e, -e, e, -e, FURNACE, true));
    scene.addSegment(wall(e, -e, e, e, FURNACE, true));
    scene.addSegment(wall(e, e, -e, e, FURNACE, true));
    scene.addSegment(wall(-e, e, -e, -e, FURNACE, true));
    const double a = 0.2 * s, b = 0.1 * s;
    const Color clear{1, 1, 1};
    scene.addSegment(wall(-a, -b, a, -b, clear, false, glassMaterial(ior)));
    scene.addSegment(wall(a, -b, a, b, clear, false, glassMaterial(ior)));
    scene.addSegment(wall(a, b, -a, b, clear, false, glassMaterial(ior)));
    scene.addSegment(wall(-a, b, -a, -b, clear, false, glassMaterial(ior)));
    scene.prepare();
    LightSampler lights;
    lights.build(scene);
    PathSettings settings;
    settings.maxBounces = 200;
    const float x = static_cast<float>(0.05 * s) + 0.5f, y = static_cast<float>(0.03 * s) + 0.5f;

    stats::MeanAndError means[3];
    for (int r = 0; r < REPLICAS; ++r) {
        StratifiedUniforms random(static_cast<uint32_t>(r) + (slab.estimator == Estimator::Nee ? 1000u : 0u));
        double sum[3] = {0, 0, 0};
        for (int i = 0; i < PATHS_PER_REPLICA; ++i) {
            random.startPath(i);
            const Color c = slab.estimator == Estimator::Nee ? estimateNee(scene, lights, x, y, random, settings)
                                                             : estimatePath(scene, x, y, random, settings);
            sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
        }
        for (int ch = 0; ch < 3; ++ch) means[ch].add(sum[ch] / PATHS_PER_REPLICA);
    }
    const double leaving = 4.0 * std::asin(1.0 / static_cast<double>(ior)) / PI;
    const float c[3] = {FURNACE.r, FURNACE.g, FURNACE.b};
    for (int ch = 0; ch < 3; ++ch) {
        const double exact = ior * c[ch] / (1.0 - c[ch]) * leaving;
        const stats::MeanAndError& m = means[ch];
        const double allowed = SLAB_BUDGET.z(REPLICAS) * m.standardError() + 1e-5 * exact + 1e-6 * exact;
        EXPECT_NEAR(m.mean(), exact, allowed) << "channel " << ch << ": " << (m.mean() - exact) / m.standardError()
                                              << " standard errors, " << (m.mean() / exact - 1.0) * 100.0 << " %";
    }
}

const Slab SLABS[] = {
    {Estimator::Path, 1e-3}, {Estimator::Path, 1.0}, {Estimator::Path, 1e3},
    {Estimator::Nee, 1e-3},  {Estimator::Nee, 1.0},  {Estimator::Nee, 1e3},
};

INSTANTIATE_TEST_SUITE_P(Scales, DenseSlab, testing::ValuesIn(SLABS));

}  // namespace

// ---- closed loops of arcs ----

// A closed loop that holds arcs, grey diffuse or mirror, inside a closed
// emissive box: a path from inside it (path and nee, 16 bounces) sees
// exactly nothing, whatever the directions drawn.  The loops: a circle of
// either orientation, a half disk (an arc closed by its diameter, the
// segment's ends given as the arc's end points rounded), and a lens of two
// arcs meeting at sharp corners; at scales 10^-3, 1 and 10^3, off the
// origin.  Half the paths start near a corner, where rays reach the joints.
TEST(CurvedLoops, PathsInsideClosedLoopsOfArcsSeeNothing) {
    const Color grey{0.5f, 0.5f, 0.5f};
    struct Loop {
        const char* name;
        std::function<void(Scene&, double s, double ox, double oy, Material m)> build;
        double middleX;            // a point well inside, (middleX, 0)
        double cornerX, cornerY;   // a corner (or a point of the curve), in units of the scale from the offset
    };
    auto arcOf = [&](double cx, double cy, double r, double start, double sweep, Material m) {
        Arc a;
        a.centerX = float(cx), a.centerY = float(cy), a.radius = float(r);
        a.startAngle = float(start), a.sweepAngle = float(sweep);
        a.color = grey;
        a.material = m;
        return a;
    };
    const std::vector<Loop> loops = {
        {"a counter-clockwise circle",
         [&](Scene& sc, double s, double ox, double oy, Material m) { sc.addArc(arcOf(ox, oy, s, 0.0, 7.0, m)); }, 0.0,
         1.0, 0.0},
        {"a clockwise circle",
         [&](Scene& sc, double s, double ox, double oy, Material m) { sc.addArc(arcOf(ox, oy, s, 1.0, -7.0, m)); },
         0.0, 0.0, -1.0},
        {"a half disk",
         [&](Scene& sc, double s, double ox, double oy, Material m) {
             sc.addArc(arcOf(ox, oy, s, -PI / 2, PI, m));
             sc.addSegment(wall(ox + s * std::cos(PI / 2), oy + s * std::sin(PI / 2), ox + s * std::cos(-PI / 2),
                                oy + s * std::sin(-PI / 2), grey, false, m));
         },
         0.5, 0.0, 1.0},
        {"a lens of two arcs",
         [&](Scene& sc, double s, double ox, double oy, Material m) {
             const double d = 0.8 * s, alpha = std::atan2(0.6, 0.8);
             sc.addArc(arcOf(ox - d, oy, s, -alpha, 2 * alpha, m));
             sc.addArc(arcOf(ox + d, oy, s, PI - alpha, 2 * alpha, m));
         },
         0.0, 0.0, 0.6},
    };
    int paths = 0;
    for (const Loop& loop : loops) {
        for (const double scale : {1e-3, 1.0, 1e3}) {
            for (const Material& m : {Material{}, mirrorMaterial()}) {
                const double ox = 0.3 * scale, oy = -0.2 * scale;
                Scene scene;
                loop.build(scene, scale, ox, oy, m);
                const double box = 3.0 * scale;
                const Color white{1, 1, 1};
                scene.addSegment(wall(-box, -box, box, -box, white, true));
                scene.addSegment(wall(box, -box, box, box, white, true));
                scene.addSegment(wall(box, box, -box, box, white, true));
                scene.addSegment(wall(-box, box, -box, -box, white, true));
                scene.prepare();
                LightSampler lights;
                lights.build(scene);
                PathSettings settings;
                int lit[2] = {0, 0};
                for (uint32_t k = 0; k < 400; ++k) {
                    // Inside: the middle, or nine tenths of the way from it to the corner.
                    const double towards = k % 2 ? 0.9 : 0.0;
                    const double px = ox + scale * (loop.middleX + towards * (loop.cornerX - loop.middleX));
                    const double py = oy + scale * towards * loop.cornerY;
                    const float x = float(px + 0.5), y = float(py + 0.5);
                    PixelUniforms forPath(17, k, 0);
                    const Color p = estimatePath(scene, x, y, forPath, settings);
                    lit[0] += p.r != 0.0f || p.g != 0.0f || p.b != 0.0f;
                    PixelUniforms forNee(18, k, 0);
                    const Color n = estimateNee(scene, lights, x, y, forNee, settings);
                    lit[1] += n.r != 0.0f || n.g != 0.0f || n.b != 0.0f;
                    ++paths;
                }
                EXPECT_EQ(lit[0], 0) << "path, " << loop.name << ", scale " << scale << ", kind " << int(m.kind);
                EXPECT_EQ(lit[1], 0) << "nee, " << loop.name << ", scale " << scale << ", kind " << int(m.kind);
            }
        }
    }
    EXPECT_EQ(paths, 4 * 3 * 2 * 400);
}

// Rays from inside a closed loop aimed at a joint (a half disk's corners,
// a lens's, where an arc meets a segment or another arc; the joint's point
// rounded and each of its float neighbours up to 4 ulps away in x and y)
// meet the loop, and from where they meet it, rays leaving into the loop in
// every direction of a sweep (ever closer to both tangents, the tangents
// themselves left out: at a joint one of them points out past the
// neighbour) meet it again:
// neither a gap at the joint nor a start on the wrong side of a neighbour
// lets one out to the walls outside.  Scales 10^-3, 1 and 10^3, off the origin.
TEST(CurvedLoops, RaysAtTheJointsStayInside) {
    const Color grey{0.5f, 0.5f, 0.5f};
    auto arcOf = [&](double cx, double cy, double r, double start, double sweep) {
        Arc a;
        a.centerX = float(cx), a.centerY = float(cy), a.radius = float(r);
        a.startAngle = float(start), a.sweepAngle = float(sweep);
        a.color = grey;
        return a;
    };
    int rays = 0;
    for (const bool lens : {false, true}) {
        for (const double scale : {1e-3, 1.0, 1e3}) {
            const double ox = 0.3 * scale, oy = -0.2 * scale;
            Scene scene;
            double jx[2], jy[2], ix, iy;   // the joints, and a point inside
            if (lens) {
                const double d = 0.8 * scale, alpha = std::atan2(0.6, 0.8);
                scene.addArc(arcOf(ox - d, oy, scale, -alpha, 2 * alpha));
                scene.addArc(arcOf(ox + d, oy, scale, PI - alpha, 2 * alpha));
                jx[0] = jx[1] = ox, jy[0] = oy + 0.6 * scale, jy[1] = oy - 0.6 * scale;
                ix = ox + 0.05 * scale, iy = oy;
            } else {
                scene.addArc(arcOf(ox, oy, scale, -PI / 2, PI));
                scene.addSegment(wall(ox, oy + scale, ox, oy - scale, grey));
                jx[0] = jx[1] = ox, jy[0] = oy + scale, jy[1] = oy - scale;
                ix = ox + 0.5 * scale, iy = oy + 0.1 * scale;
            }
            const double box = 3.0 * scale;
            scene.addSegment(wall(-box, -box, box, -box, Color{1, 1, 1}, true));
            scene.addSegment(wall(box, -box, box, box, Color{1, 1, 1}, true));
            scene.addSegment(wall(box, box, -box, box, Color{1, 1, 1}, true));
            scene.addSegment(wall(-box, box, -box, -box, Color{1, 1, 1}, true));
            scene.prepare();
            auto onLoop = [&](const HitRecord& h) { return h.found() && !h.emissive; };
            for (int j = 0; j < 2; ++j) {
                for (int sx = -4; sx <= 4; ++sx) {
                    for (int sy = -4; sy <= 4; ++sy) {
                        float tx = float(jx[j]), ty = float(jy[j]);
                        for (int k = 0; k < std::abs(sx); ++k) tx = std::nextafter(tx, sx > 0 ? INFINITY : -INFINITY);
                        for (int k = 0; k < std::abs(sy); ++k) ty = std::nextafter(ty, sy > 0 ? INFINITY : -INFINITY);
                        const float px = float(ix), py = float(iy);
                        const float dx = tx - px, dy = ty - py;
                        const HitRecord hit = scene.intersect(px, py, dx, dy);
                        const std::string where = std::string(lens ? "lens" : "half disk") + ", scale " +
                                                  std::to_string(scale) + ", joint " + std::to_string(j) +
                                                  " moved " + std::to_string(sx) + ", " + std::to_string(sy);
                        ASSERT_TRUE(onLoop(hit)) << where << ": the ray towards the joint got out";
                        const SurfacePoint at = surfacePoint(scene, hit, px + hit.t * dx, py + hit.t * dy);
                        const double back = std::atan2(hit.normalY, hit.normalX);
                        for (const float u : sweep()) {
                            if (u == 0.0f) continue;
                            const double angle = back + PI * (double(u) - 0.5);
                            const float rx = float(std::cos(angle)), ry = float(std::sin(angle));
                            const HitRecord again =
                                scene.intersect(at.startX(rx, ry), at.startY(rx, ry), rx, ry, at.segment);
                            ++rays;
                            EXPECT_TRUE(onLoop(again)) << where << ", leaving at u = " << u;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(rays, 100000);
}

// Light leaving an emissive arc into the loop it closes (a circle of either
// orientation, and a half disk's arc closed by a grey diameter), from points
// swept along it up to its very ends and in every direction of the sweep
// but the tangent itself (u = 0, a direction along the circle that enters
// no side of it), never leaves the loop: every piece of every path ends within the loop's
// box grown by a thousandth of its radius.  Scales 10^-3, 1 and 10^3.
TEST(CurvedLoops, LightLeavingAnArcIntoItsLoopStaysInside) {
    const Color grey{0.5f, 0.5f, 0.5f};
    int escaped = 0, pieces = 0;
    for (int shape = 0; shape < 3; ++shape) {
        for (const double scale : {1e-3, 1.0, 1e3}) {
            const double ox = 0.3 * scale, oy = -0.2 * scale;
            Scene scene;
            Arc a;
            a.centerX = float(ox), a.centerY = float(oy), a.radius = float(scale);
            a.startAngle = shape == 2 ? float(-PI / 2) : 0.0f;
            a.sweepAngle = shape == 0 ? 7.0f : shape == 1 ? -7.0f : float(PI);
            a.color = Color{1, 1, 1};
            a.emissive = true;
            scene.addArc(a);
            if (shape == 2) scene.addSegment(wall(ox, oy + scale, ox, oy - scale, grey));
            scene.prepare();
            LightSampler lights;
            lights.build(scene);
            const float s = static_cast<float>(scale);
            const View view{float(ox) - 4 * s, float(oy) - 4 * s, float(ox) + 4 * s, float(oy) + 4 * s};
            const PixelGrid grid(view, 64, 64);
            LightPathSettings settings;
            // Side 0 faces the centre on the counter-clockwise arcs, side 1 on the clockwise circle.
            const float inward = shape == 1 ? 0.75f : 0.25f;
            const double grow = 1e-3 * scale;
            const double left = (shape == 2 ? ox : ox - scale) - grow, right = ox + scale + grow;
            const double bottom = oy - scale - grow, top = oy + scale + grow;
            SplatList tracks;
            tracks.reserve(static_cast<size_t>(settings.maxBounces) + 1, 1);
            uint32_t stream = 3000;
            for (const float along : {0.0f, 0x1p-24f, 1e-4f, 0.3f, 0.9999f, 1.0f - 0x1p-24f}) {
                for (const float u : sweep()) {
                    if (u == 0.0f) continue;
                    ScriptedUniforms random({0.5f, along, inward, u}, stream++);
                    tracks.clear();
                    traceLightPath(scene, lights, grid, random, settings, tracks);
                    for (const LightTrack& t : tracks.tracks()) {
                        ++pieces;
                        for (const auto& [col, row] : {std::pair{t.x0, t.y0}, std::pair{t.x1, t.y1}}) {
                            const double px = view.x0 + col * grid.pixelWidth(), py = view.y1 - row * grid.pixelHeight();
                            escaped += px < left || px > right || py < bottom || py > top;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(pieces, 10000);
    EXPECT_EQ(escaped, 0);
}
