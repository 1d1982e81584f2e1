#ifndef KELVO_BACKBONE_TYPE_H
#define KELVO_BACKBONE_TYPE_H

/** An atom's place in the backbone, as the geometry dictionary classes it. */
enum class BackboneType
{
	Unassigned = 0,
	Main = 1,
	Side = 2,
	Both = 3,
	Reporter = 4,
};

#endif
