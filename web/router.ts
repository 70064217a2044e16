import { createRouter, createWebHistory } from 'vue-router'
import HomeView from './views/HomeView.vue'

// "/sleep/new" stands before "/sleep/:id"; the record pages load with their own style sheets.
export const router = createRouter({
  history: createWebHistory('/'),
  routes: [
    { path: '/', name: 'home', component: HomeView },
    { path: '/sleep', name: 'sleep-list', component: () => import('./views/SleepListView.vue') },
    { path: '/sleep/new', name: 'sleep-new', component: () => import('./views/SleepNewView.vue') },
    { path: '/sleep/:id', name: 'sleep-detail', component: () => import('./views/SleepDetailView.vue') },
    { path: '/sleep/:id/edit', name: 'sleep-edit', component: () => import('./views/SleepEditView.vue') },
  ],
})
