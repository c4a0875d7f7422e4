#pragma once

#include "app/AppState.h"

#include <QString>

namespace vorn::editorleave {

// What asks an open project to close when the person did not, in the words its question says when the project's
// last save failed, and what the person is told is set aside when they keep it open. The root state's session,
// link and plans roads use them.

inline EditorLeave signOut() {
  return {QStringLiteral("Signing out closes the project."),
          QStringLiteral("You're still signed in, and the project stays open.")};
}

// The session ended by itself: nothing keeps it, and a local export keeps the project open too.
inline EditorLeave sessionExpired() {
  return {QStringLiteral("Your session expired, so you're signed out, and signing in again closes the project."),
          QStringLiteral("Your session expired, so you're signed out. The project stays open; sign in again once "
                         "it's saved and closed."),
          true};
}

inline EditorLeave verificationNeeded() {
  return {QStringLiteral("Your sign-in needs your email address verified, which the sign-in screen asks for, and "
                         "it closes the project."),
          QStringLiteral("Your sign-in was set aside: it needs your email address verified. The project stays open; "
                         "sign in again once it's saved and closed.")};
}

inline EditorLeave secondFactor() {
  return {QStringLiteral("Your sign-in asks for your two-factor code on the sign-in screen, which closes the "
                         "project."),
          QStringLiteral("Your sign-in was set aside: it needs your two-factor code. The project stays open; sign in "
                         "again once it's saved and closed.")};
}

inline EditorLeave secondFactorExpired() {
  return {QStringLiteral("Your two-factor sign-in expired, and signing in again closes the project."),
          QStringLiteral("Your two-factor sign-in expired. The project stays open; sign in again once it's saved and "
                         "closed.")};
}

inline EditorLeave passwordResetLink() {
  return {QStringLiteral("The password reset link opens the sign-in screen, which closes the project."),
          QStringLiteral("The password reset link was set aside, and the project stays open. Open the link again "
                         "once the project is saved and closed.")};
}

inline EditorLeave verificationLink() {
  return {QStringLiteral("The email verification link opens the sign-in screen, which closes the project."),
          QStringLiteral("The email verification link was set aside, and the project stays open. Open the link "
                         "again once the project is saved and closed.")};
}

inline EditorLeave plansSignedOut() {
  return {QStringLiteral("The plans are shown once you sign in, and the sign-in screen closes the project."),
          QStringLiteral("The plans were set aside: they need you signed in. The project stays open; sign in once "
                         "it's saved and closed.")};
}

inline EditorLeave billingLink() {
  return {QStringLiteral("The billing link opens outside the project, which closes it."),
          QStringLiteral("The billing link was set aside, and the project stays open. Open the link again once the "
                         "project is saved and closed.")};
}

}  // namespace vorn::editorleave
