import { apiClient } from './client'

/** The signed-in user as GET /me answers; either name may be empty or missing. */
export interface CurrentUser {
  display_name?: string
  username?: string
}

/** GET /me; fails as the REST client fails. */
export async function fetchMe(): Promise<CurrentUser> {
  return (await apiClient.get<CurrentUser>('/me')).data
}
