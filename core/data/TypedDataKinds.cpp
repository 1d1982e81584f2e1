/*
 * Each instantiation pairs with an extern declaration; without it, users fail to link.
 */
#include "core/data/TypedDataKinds.h"

template class TypedData<Angular, ResidueTorsion>;
template class TypedData<Posular, Atom3DPosition>;
template class TypedData<DataFloat, Atom3DPosition>;
template class TypedData<DataFloat, ResidueTorsion>;
