// The typed tables in use: torsion angles, positions and B factors per
// atom, and numbers per residue torsion (paths). Compiled once, in
// TypedDataKinds.cpp.
#ifndef KELVO_DATA_TYPED_DATA_KINDS_H
#define KELVO_DATA_TYPED_DATA_KINDS_H

#include "core/data/Angular.h"
#include "core/data/DataFloat.h"
#include "core/data/Posular.h"
#include "core/data/TypedData.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/ResidueTorsion.h"

extern template class TypedData<Angular, ResidueTorsion>;
extern template class TypedData<Posular, Atom3DPosition>;
extern template class TypedData<DataFloat, Atom3DPosition>;
extern template class TypedData<DataFloat, ResidueTorsion>;

#endif
