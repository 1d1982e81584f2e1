#ifndef KELVO_SCATTER_FACTORS_H
#define KELVO_SCATTER_FACTORS_H

/** X-ray atomic scattering factors (electrons) at numScatter reciprocal
 *  resolutions dScatter (1/Å, ascending). Read-only. */
namespace ScatterFactors
{
extern const int numScatter;
extern const float dScatter[];
extern const float hScatter[];
extern const float cScatter[];
extern const float nScatter[];
extern const float oScatter[];
extern const float sScatter[];
extern const float pScatter[];
extern const float fScatter[];
extern const float naScatter[];
extern const float mgScatter[];
extern const float clScatter[];
extern const float caScatter[];
extern const float znScatter[];
extern const float mnScatter[];
}

#endif
