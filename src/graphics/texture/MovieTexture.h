#pragma once
// The movie manager's frame texture ("movie") from the texture pool: registered with the movie layer,
// which sits below graphics and reaches the pool only through these operations.

void gptRegisterMovieTexture();
