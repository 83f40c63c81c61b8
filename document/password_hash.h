#pragma once

#include <QString>

// Login passwords are kept only as a salted, slow hash in a form that names its own method:
//     pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
// A stored value in any other form cannot be verified.

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& password, const QString& stored);
// True when the stored value is a hash this program can verify.
bool IsPasswordHash(const QString& stored);

// Iterations for new hashes; tests lower it to stay quick. Verification always uses the count
// stored with the hash.
int PasswordHashIterations();
void SetPasswordHashIterations(int iterations);
