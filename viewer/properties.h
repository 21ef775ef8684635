// The properties panel: the selected object's kind and keys as rows, and the edit that steps the highlighted one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "viewer/scene_document.h"

// One row of the panel: the key's name and its value as the scene file would write it.
struct PropertyRow {
    std::string key;     // "material", "emissive", "color r", "ior", "absorption g", "power b", ...
    std::string value;
};

// The rows of `object`: for segments their material (kind), whether they
// emit, their colour's channels, then each key their kind declares (a
// colour key as three rows); for a shape its material, then its own keys
// (a circle's radius; an arc's radius, start and end; a lens's angle,
// diameter, thickness, r1 and r2; a polygon's number of points), then the
// rest of its surface as a segment's; for a light its power's channels,
// and for a spot light its axis's angle and its spread (degrees).
// A glass loop shows its first segment's (the loop is one medium).
std::vector<PropertyRow> propertyRows(const SceneDocument& document, const ObjectRef& object);

// The panel's title for `object`: "segment 3", "glass loop, segments 4 to 6", "point light 1", "beam 2".
std::string objectTitle(const SceneDocument& document, const ObjectRef& object);

// The panel as the window shows it: the rows and the title of the selected object, written into storage kept
// from one selection to the next.  Rows are written over in place (the list keeps the most rows it has held,
// each row's strings their storage), so that once the panel has shown the longest keys, values and title, a
// rebuild (a frame of a drag, an edit) allocates nothing.
class PropertyPanel {
public:
    // The rows and the title of `object`, as propertyRows and objectTitle make them.
    void show(const SceneDocument& document, const ObjectRef& object);
    // No rows and no title (nothing selected); the storage is kept.
    void clear();
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const PropertyRow& operator[](size_t i) const { return rows_[i]; }
    const PropertyRow* begin() const { return rows_.data(); }
    const PropertyRow* end() const { return rows_.data() + count_; }
    const std::string& title() const { return title_; }

private:
    std::vector<PropertyRow> rows_;   // the first count_ are shown
    size_t count_ = 0;
    std::string title_;
};

constexpr float PROPERTY_STEP = 0.05f;    // what [ and ] add to or take from a number
constexpr float EMISSION_FACTOR = 1.25f;  // what they multiply or divide what a light gives off by
constexpr double ANGLE_STEP_DEGREES = 15.0;   // what they turn a spot light's axis or change its spread by

// The edit that steps row `row` of `object` by `steps` (+1: ] , −1: [):
// the material goes to the next or previous kind (at that kind's defaults),
// emissive turns on or off, a number moves by PROPERTY_STEP within its
// key's range, and what a light gives off (an emissive colour, a power)
// is multiplied or divided by EMISSION_FACTOR (from 0 up to PROPERTY_STEP),
// a spot light's angle turns and its spread changes by ANGLE_STEP_DEGREES
// (the spread within 15° to 360°).  A shape's length moves by
// PROPERTY_STEP and its angle by ANGLE_STEP_DEGREES (within ±180°); a
// single segment's or an arc's material skips the kinds that close loops.
// A glass loop's rows change every segment of it.  Nothing when the row is
// not there or the value would not change (a polygon's points).  Whether
// the shape is still one the loader takes is for SceneDocument::apply.
std::optional<Edit> propertyEdit(const SceneDocument& document, const ObjectRef& object, size_t row, int steps);
