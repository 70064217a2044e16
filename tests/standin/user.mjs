// The one account that the stand-in knows; every token belongs to it.
export const USER = Object.freeze({
  id: 1,
  username: 'demo',
  name: 'Demo Sleeper',
  display_name: 'Demo Sleeper',
  email: 'demo@velmora.test',
});
