// Told whenever a ruler's list of rules changes; the rules list view.
#ifndef KELVO_DATA_RULER_RESPONDER_H
#define KELVO_DATA_RULER_RESPONDER_H

class RulerResponder
{
public:
	virtual ~RulerResponder() = default;
	virtual void objectsChanged() = 0;
};

#endif
