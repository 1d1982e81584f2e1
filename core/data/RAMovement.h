// A motion vector per atom of an entity.
#ifndef KELVO_DATA_RA_MOVEMENT_H
#define KELVO_DATA_RA_MOVEMENT_H

#include "core/data/Posular.h"
#include "core/data/RAVector.h"

class RAMovement : public RAVector<Posular>
{
};

#endif
