// The reflection layer in one include: type descriptors (da::Type, da::TypeOf<T>), members,
// accessors, properties and data objects, the text writer and serializable objects.
//
// Contract: see the headers below and Core/README-reflection.md for how a reflected type is
// declared. Everything here runs on the main thread.
#pragma once
#include "Core/da/da_Accessor.h"
#include "Core/da/da_DataObject.h"
#include "Core/da/da_Member.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_TextWriter.h"
#include "Core/da/da_Type.h"
