// Conversions between HSV and RGB colours, in place. Note the units:
// hsv_to_rgb takes saturation and value in percent, rgb_to_hsv gives the
// saturation as a fraction and keeps the value in the input's range.
#ifndef KELVO_CORE_UTILS_COLOUR_H
#define KELVO_CORE_UTILS_COLOUR_H

// h in degrees 0-360, s and v in percent 0-100 in; red, green, blue in
// steps of 1/255 out. Out-of-range input is left unchanged.
void hsv_to_rgb(float &h, float &s, float &v);

// red, green, blue in; hue in degrees, saturation, value out.
void rgb_to_hsv(float &r, float &g, float &b);

#endif
