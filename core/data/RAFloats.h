// One number per atom of an entity, such as a B factor.
#ifndef KELVO_DATA_RA_FLOATS_H
#define KELVO_DATA_RA_FLOATS_H

#include "core/data/DataFloat.h"
#include "core/data/RAVector.h"

class RAFloats : public RAVector<DataFloat>
{
};

#endif
