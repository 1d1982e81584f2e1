// The earlier edition's metadata summary: the current summary with
// "Export", which writes the table as CSV to a file the user names, in
// place of "View data" and its table views. No clipboard copy.
// Main thread only.
#ifndef KELVO_EARLIER_METADATAVIEW_H
#define KELVO_EARLIER_METADATAVIEW_H

#include <string>

#include "scenes/ExportsCSV.h"
#include "scenes/MetadataView.h"

namespace earlier
{
	class MetadataView : public ::MetadataView, public ExportsCSV
	{
	public:
		MetadataView(Scene *parent, Metadata *table);

		virtual void buttonPressed(std::string tag, Button *button);
		// The table's CSV; the argument is not used.
		virtual void supplyCSV(std::string which);
	protected:
		virtual void addViewButton();
	};
}

#endif
