#ifndef KELVO_TORSION_TYPE_H
#define KELVO_TORSION_TYPE_H

namespace kelvo
{
/** Which stored angle of a torsion reference is read. */
enum TorsionType
{
	TorsionAngle = 0,
	TorsionSecondAngle = 1,
};
}

#endif
