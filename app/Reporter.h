// The text report of the "report" command: every polymer entity with its
// sequence and the models that hold it, then every model with its
// molecules per entity and whether they are refined. Changes nothing.
#ifndef KELVO_APP_REPORTER_H
#define KELVO_APP_REPORTER_H

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct ReportEntity
{
	struct Holder
	{
		std::string model;
		int molecules = 0;
	};
	std::string name;
	bool hasSequence = false;
	std::string sequence;
	std::vector<Holder> models;
};

struct ReportModel
{
	struct Molecule
	{
		std::string id;
		bool refined = false;
	};
	std::string name;
	// One list per entity of ReportData::entities, in that order.
	std::vector<std::vector<Molecule>> perEntity;
};

struct ReportData
{
	std::string userDir;
	std::vector<ReportEntity> entities;
	std::vector<ReportModel> models;
};

class Reporter
{
public:
	// Prints where the data are read from, then an empty line; nothing
	// when no user folder is set.
	Reporter(const ReportData &data, std::ostream &out);
	// The report goes out in one piece, so lines of workers printing
	// meanwhile stay outside it.
	void report();
private:
	void reportEntities();
	void reportModels();

	const ReportData &_data;
	std::ostream &_stream;
	std::ostringstream _out;
};

#endif
