// The values the two programs' options take, each read in full, and the one line that refuses a bad one.
#include "cli/option_values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/estimator_names.h"

// strtoll would skip leading blanks and accept a '+', so the first character after an optional '-'
// must be a digit before it is called; this also refuses the empty text and a lone "-". Callers
// turn the status into their own message, and value is written only on Ok.
NumberStatus readInteger(const char* text, long long low, long long high, long long& value) {
    const char* digits = (*text == '-') ? text + 1 : text;
    if (*digits < '0' || *digits > '9') return NumberStatus::NotANumber;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would be
    // taken for this number's.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // Trailing text is judged before the range, so "99999999999999999999x" is not a number rather
    // than out of range.
    if (*end != '\0') return NumberStatus::NotANumber;
    // An overflowing number comes back clamped to the limit of long long, which could lie within
    // low and high; only errno tells it apart.
    if (errno == ERANGE || parsed < low || parsed > high) return NumberStatus::OutOfRange;
    value = parsed;
    return NumberStatus::Ok;
}

// "0" and "-3" are whole numbers and so are refused as out of range, while "1.5" is refused as not
// a whole number.
bool readCount(const char* name, const char* text, uint32_t high, uint32_t& count, std::string& error) {
    long long value = 0;
    switch (readInteger(text, 1, high, value)) {
    case NumberStatus::Ok:
        // The cast loses nothing: the value lies between 1 and high, itself a uint32_t.
        count = static_cast<uint32_t>(value);
        return true;
    case NumberStatus::NotANumber:
        error = std::string(name) + ": '" + text + "' is not a whole number";
        return false;
    case NumberStatus::OutOfRange:
        error = std::string(name) + ": " + text + " is out of range (1 to " + std::to_string(high) + ")";
        return false;
    }
    return false;
}

bool readBounces(const char* text, uint32_t& bounces, std::string& error) {
    return readCount("--bounces", text, MAX_BOUNCES, bounces, error);
}

bool readSize(const char* text, uint32_t& width, uint32_t& height, std::string& error) {
    const std::string whole(text);
    const size_t cross = whole.find('x');
    const std::string form = "--size: '" + whole + "' is not of the form WIDTHxHEIGHT (say 640x360)";
    // Exactly one 'x' must be present, so both "640" and "640x360x2" are refused for their form.
    if (cross == std::string::npos || whole.find('x', cross + 1) != std::string::npos) {
        error = form;
        return false;
    }
    const std::string sides[2] = {whole.substr(0, cross), whole.substr(cross + 1)};
    long long values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // readInteger would call "-5" out of range; here a minus sign counts as a mistake of form,
        // like a missing side.
        if (sides[i].empty() || sides[i][0] == '-') {
            error = form;
            return false;
        }
        switch (readInteger(sides[i].c_str(), 1, MAX_IMAGE_SIDE, values[i])) {
        case NumberStatus::Ok:
            break;
        case NumberStatus::NotANumber:
            error = form;
            return false;
        case NumberStatus::OutOfRange:
            // For "640x5000" the loop passes the width and stops at i = 1 with "height 5000 is out
            // of range (1 to 4096)".
            error = "--size: " + std::string(i == 0 ? "width " : "height ") + sides[i] + " is out of range (1 to " +
                    std::to_string(MAX_IMAGE_SIDE) + ")";
            return false;
        }
    }
    // Stored only after both sides have passed, so a bad height leaves the caller's width alone.
    width = static_cast<uint32_t>(values[0]);
    height = static_cast<uint32_t>(values[1]);
    return true;
}

bool readSeed(const char* text, uint64_t& seed, std::string& error) {
    const std::string whole(text);
    // strtoull accepts blanks and signs and would turn "-1" into 18446744073709551615. With digits
    // alone let through, it reads the whole text and needs no end pointer.
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos) {
        error = "--seed: '" + whole + "' is not a whole number from 0 to 18446744073709551615";
        return false;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    // The first number refused here is 18446744073709551616, one more than 64 bits hold.
    if (errno == ERANGE) {
        error = "--seed: " + whole + " is out of range (0 to 18446744073709551615)";
        return false;
    }
    seed = value;
    return true;
}

bool readView(const char* text, View& view, std::string& error) {
    const std::string whole(text);
    const std::string form = "--view: '" + whole + "' is not of the form X0,Y0,X1,Y1 (say -0.5,-0.5,0.5,0.5)";
    const char* names[4] = {"X0", "Y0", "X1", "Y1"};
    float values[4];
    const char* at = text;
    for (int i = 0; i < 4; ++i) {
        // strtof itself would skip blanks; a field must start with the number.
        if (*at == '\0' || std::isspace(static_cast<unsigned char>(*at)) || *at == ',') {
            error = form;
            return false;
        }
        char* end = nullptr;
        values[i] = std::strtof(at, &end);
        // A comma must follow each of the first three numbers and the text must end after the
        // fourth: "0,0,1" fails at its third field, "0,0,1,1,2" at its fourth.
        if (end == at || *end != (i < 3 ? ',' : '\0')) {
            error = form;
            return false;
        }
        // strtof reads "inf" and "nan" as numbers and gives infinity for "1e39", which is beyond
        // the largest float.
        if (!std::isfinite(values[i])) {
            error = "--view: " + std::string(names[i]) + " '" + std::string(at, static_cast<const char*>(end)) +
                    "' is not a finite number";
            return false;
        }
        // Steps over the comma. After the fourth field it points past the terminator, but the loop
        // ends before reading it.
        at = end + 1;
    }
    const View read{values[0], values[1], values[2], values[3]};
    // Axis 0 pairs X0 with X1 and axis 1 pairs Y0 with Y1, two places apart in both values and
    // names.
    for (int axis = 0; axis < 2; ++axis) {
        const float low = values[axis];
        const float high = values[axis + 2];
        // The rounded floats are compared, not the text: 0.1 and 0.10000000001 become the same
        // float and count as equal.
        if (low == high) {
            error = "--view: '" + whole + "' is empty (" + names[axis] + " equals " + names[axis + 2] + ")";
            return false;
        }
        if (low > high) {
            error = "--view: '" + whole + "' is inverted (" + names[axis] + " is greater than " + names[axis + 2] + ")";
            return false;
        }
    }
    // Finite ends do not ensure a finite span: from -3e38 to 3e38 the width overflows a float.
    if (!viewIsUsable(read)) {
        error = "--view: '" + whole + "' is too large or too small (its width or height is not a finite float of "
                "normal size)";
        return false;
    }
    view = read;
    return true;
}

// "auto" sets only the flag and leaves exposure as it was; a number sets both.
bool readExposure(const char* text, double& exposure, bool& automatic, std::string& error) {
    if (std::strcmp(text, "auto") == 0) {
        automatic = true;
        return true;
    }
    const std::string quoted = std::string("--exposure: '") + text + "'";
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The empty text needs its own test, because strtod then stops at the terminator just as it
    // does after a complete number.
    if (*text == '\0' || std::isspace(static_cast<unsigned char>(*text)) || *end != '\0') {
        error = quoted + " is not a number";
        return false;
    }
    if (!std::isfinite(value)) {   // nan, inf, or beyond the largest double
        error = quoted + " is not a finite number";
        return false;
    }
    // A NaN would pass both comparisons, so it has to be refused before this point.
    if (value < MIN_EXPOSURE || value > MAX_EXPOSURE) {
        error = std::string("--exposure: ") + text + " is out of range (-126 to 127)";
        return false;
    }
    exposure = value;
    automatic = false;   // the last --exposure counts
    return true;
}

// The comparison is exact and case-sensitive: "sRGB" is refused.
bool readTransfer(const char* text, Transfer& transfer, std::string& error) {
    if (std::strcmp(text, "linear") == 0) {
        transfer = Transfer::Linear;
    } else if (std::strcmp(text, "srgb") == 0) {
        transfer = Transfer::Srgb;
    } else {
        error = std::string("--transfer: '") + text + "' is neither 'linear' nor 'srgb'";
        return false;
    }
    return true;
}

// As in readTransfer, filter is assigned only when a name matches.
bool readPixelFilter(const char* text, PixelFilter& filter, std::string& error) {
    if (std::strcmp(text, "point") == 0) {
        filter = PixelFilter::Point;
    } else if (std::strcmp(text, "box") == 0) {
        filter = PixelFilter::Box;
    } else {
        error = std::string("--pixel-filter: '") + text + "' is not a pixel filter (point or box)";
        return false;
    }
    return true;
}

// Only emptiness is tested here; whether the file exists or can be opened is left to whoever uses
// the path.
bool readFileName(const char* name, const char* text, std::string& path, std::string& error) {
    if (*text == '\0') {
        error = std::string(name) + ": the file name is empty";
        return false;
    }
    path = text;
    return true;
}

// The answer depends on the estimator as well as on --bounces, so it cannot be given while
// readBounces reads its text.
bool bouncesFit(Estimator estimator, std::string& error) {
    if (takesBounces(estimator)) return true;
    error = bouncesNeedEstimator();
    return false;
}
