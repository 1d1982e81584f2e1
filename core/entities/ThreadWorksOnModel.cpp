/*
 * Runs one job step on one model between a load and its matching unload, turning failures into a
 * single message that carries the model's name.
 */
#include "core/entities/ThreadWorksOnModel.h"

#include "core/entities/Model.h"

#include <exception>
#include <stdexcept>

static void work_on(Model *model, kelvo::KelvoJob kind, const Model::Spread &spread)
{
	switch (kind)
	{
		case kelvo::RefineModel:
		model->refine(false, spread);
		break;

		case kelvo::RefineModelFlagged:
		model->refine(true, spread);
		break;

		case kelvo::ExtractExisting:
		model->extractExisting();
		break;
	}
}

bool ThreadWorksOnModel::doJob(Model *model)
{
	std::exception_ptr failure;
	bool loaded = false;
	try
	{
		model->load(Model::Full);
		loaded = true;
	}
	catch (...)
	{
		// Kept and rethrown inside the callback below, so that a failed load takes the same path
		// through workOnObject as a failed refinement.
		failure = std::current_exception();
	}

	workOnObject(model, [&]()
	{
		try
		{
			if (failure)
			{
				std::rethrow_exception(failure);
			}
			work_on(model, jobType(), [this](const std::vector<std::function<void()>> &pieces)
			{
				spread(pieces);
			});
		}
		catch (const std::exception &err)
		{
			throw std::runtime_error("model " + model->name()
			                         + " skipped: " + err.what());
		}
	});

	// A load that threw is not paired with an unload.
	if (loaded)
	{
		model->unload();
	}
	return true;
}
