#pragma once

#include "common/apperror.h"

// A database failure; its text is SQLite's own message, unchanged.
class VaultError : public AppError
{
public:
    using AppError::AppError;
};
