// One molecule's torsion angles in degrees, by residue torsion.
#ifndef KELVO_DATA_RT_ANGLES_H
#define KELVO_DATA_RT_ANGLES_H

#include "core/data/Angular.h"
#include "core/data/RTVector.h"

class RTAngles : public RTVector<Angular>
{
};

#endif
